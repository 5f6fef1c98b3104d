// Flate through zlib, with the strategy search that makes our Flate streams small.
#include "codecs/Flate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace pdfopt {

namespace {

// Compresses and inflates whole buffers through zlib, whose counters are narrower than size_t.
// Both directions therefore run a loop that hands over input in pieces, tracks its own positions
// in the input and output, and enlarges the output when it is full. flateEncode runs this
// compressor once below level 9 and twice at level 9 to compare strategies. flateDecode caps its
// output and, when it stops early, returns the bytes produced so far together with an error.
Result<Bytes> deflateWith(ByteView data, int level, int memLevel, int strategy) {
  using Out = Result<Bytes>;
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, 15, memLevel, strategy) != Z_OK)
    return Out::failure("deflate initialisation failed");
  Bytes out(deflateBound(&zs, static_cast<uLong>(std::min<size_t>(data.size(), ULONG_MAX))) + 16);
  // zlib counts in uInt; feed and drain in chunks so buffers beyond 4 GiB still work.
  size_t inPos = 0;
  int status = Z_OK;
  zs.next_out = out.data();
  size_t outPos = 0;
  while (status != Z_STREAM_END) {
    if (zs.avail_in == 0 && inPos < data.size()) {
      const size_t chunk = std::min<size_t>(data.size() - inPos, UINT_MAX / 2);
      zs.next_in = const_cast<Bytef*>(data.data() + inPos);
      zs.avail_in = static_cast<uInt>(chunk);
      inPos += chunk;
    }
    if (outPos == out.size()) out.resize(out.size() * 2);
    zs.next_out = out.data() + outPos;
    zs.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - outPos, UINT_MAX / 2));
    const uInt before = zs.avail_out;
    // inPos counts bytes handed to zlib, not bytes consumed, so Z_FINISH starts with the last
    // piece and is repeated until the stream ends, as zlib requires. Empty input finishes at once
    // and still gives a valid stream.
    status = deflate(&zs, inPos == data.size() ? Z_FINISH : Z_NO_FLUSH);
    outPos += before - zs.avail_out;
    // Z_BUF_ERROR only means that this call could make no progress; the next round supplies more
    // room or input.
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      deflateEnd(&zs);
      return Out::failure("deflate failed");
    }
  }
  deflateEnd(&zs);
  out.resize(outPos);
  return Out::success(std::move(out));
}

}  // namespace

Result<Bytes> flateEncode(ByteView data, int level) {
  level = std::clamp(level, 0, 9);
  if (level < 9) return deflateWith(data, level, 8, Z_DEFAULT_STRATEGY);
  auto best = deflateWith(data, 9, 9, Z_DEFAULT_STRATEGY);
  if (!best.ok()) return best;
  auto filtered = deflateWith(data, 9, 9, Z_FILTERED);
  // On equal sizes the default strategy's result stays, and a failed second attempt does not spoil
  // the first.
  if (filtered.ok() && filtered.value.size() < best.value.size()) return filtered;
  return best;
}

Result<Bytes> flateDecode(ByteView data, size_t maxOutput) {
  Result<Bytes> result;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return Result<Bytes>::failure("inflate initialisation failed");
  Bytes& out = result.value;
  // The buffer may grow one byte past the limit so that an overrun can be told from an exact fit.
  // With maxOutput 1000 it has 1001 bytes: a 1000-byte result passes, and a longer one fills the
  // last byte and fails.
  out.resize(std::min<size_t>(std::clamp<size_t>(data.size() * 4, 4096, size_t{16} << 20), maxOutput + 1));
  size_t inPos = 0, outPos = 0;
  int status = Z_OK;
  while (true) {
    if (zs.avail_in == 0 && inPos < data.size()) {
      const size_t chunk = std::min<size_t>(data.size() - inPos, UINT_MAX / 2);
      zs.next_in = const_cast<Bytef*>(data.data() + inPos);
      zs.avail_in = static_cast<uInt>(chunk);
      inPos += chunk;
    }
    if (outPos == out.size()) {
      if (out.size() > maxOutput) break;
      out.resize(std::min(out.size() * 2, maxOutput + 1));
    }
    zs.next_out = out.data() + outPos;
    zs.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - outPos, UINT_MAX / 2));
    const uInt before = zs.avail_out;
    status = inflate(&zs, Z_NO_FLUSH);
    outPos += before - zs.avail_out;
    // Bytes after the end of the stream are ignored.
    if (status == Z_STREAM_END) break;
    if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR) break;
    // No progress is possible: the input ended before the stream did.
    if (status == Z_BUF_ERROR && zs.avail_in == 0 && inPos == data.size()) break;
  }
  inflateEnd(&zs);
  // The extra byte that revealed the overrun is cut off, so the partial value holds exactly
  // maxOutput bytes.
  if (outPos > maxOutput) {
    out.resize(maxOutput);
    result.error = "decoded data exceeds the allowed size";
  } else {
    out.resize(outPos);
    if (status != Z_STREAM_END)
      result.error = status == Z_DATA_ERROR ? "damaged Flate data" : "truncated Flate data";
  }
  out.shrink_to_fit();
  return result;
}

}  // namespace pdfopt
