// zlib over strings.
#include "codecs/FlateStreams.h"

#include "common/WorkerPool.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace pdfopt {

namespace {

// One pass of deflate; false when zlib fails or the result has limit bytes or more.
bool deflateWith(const std::string& in, int level, int memLevel, int strategy, std::string& out,
                 size_t limit) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, 15, memLevel, strategy) != Z_OK) return false;
  // deflateBound gives the worst-case size for these settings, so a single call with Z_FINISH can
  // complete the stream and no growth loop is needed.
  std::string buffer(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(buffer.data());
  z.avail_out = static_cast<uInt>(buffer.size());
  int rc = deflate(&z, Z_FINISH);
  size_t produced = buffer.size() - z.avail_out;
  deflateEnd(&z);
  // The limit is exclusive, and out is left untouched on failure; deflateSmallest relies on both
  // to keep its best result so far.
  if (rc != Z_STREAM_END || produced >= limit) return false;
  buffer.resize(produced);
  out = std::move(buffer);
  return true;
}

// Below this size the settings differ by a few bytes at most: one trial does.
constexpr size_t kTrialThreshold = 2048;

}  // namespace

// Fills out with the decoded bytes when the stream is complete and with those before the fault
// when it is damaged or cut short. When the result is too large, out stays empty.
InflateStatus inflateData(const std::string& in, std::string& out, size_t limit) {
  z_stream z{};
  out.clear();
  if (inflateInit(&z) != Z_OK) return InflateStatus::Damaged;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  std::string buffer(std::clamp<size_t>(in.size() * 4, 4096, limit + 1), '\0');
  size_t produced = 0;
  int rc = Z_OK;
  // Damaged is the preset answer, so each way out of the loop other than the stream's end or the
  // size check reports it.
  InflateStatus status = InflateStatus::Damaged;
  while (rc == Z_OK) {
    if (produced == buffer.size()) {
      // Growth stops at limit + 1 bytes, so a full buffer of that size with the stream still
      // running proves that the limit is passed. With limit 10000 the last size is 10001.
      if (buffer.size() > limit) {
        status = InflateStatus::TooLarge;
        break;
      }
      buffer.resize(std::min(buffer.size() * 2, limit + 1));
    }
    z.next_out = reinterpret_cast<Bytef*>(buffer.data() + produced);
    z.avail_out = static_cast<uInt>(buffer.size() - produced);
    rc = inflate(&z, Z_NO_FLUSH);
    produced = buffer.size() - z.avail_out;
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // the data ends without the stream's end
  }
  inflateEnd(&z);
  if (rc == Z_STREAM_END) status = InflateStatus::Complete;
  if (status == InflateStatus::TooLarge) return status;
  buffer.resize(produced);
  out = std::move(buffer);
  return status;
}

std::string deflateData(const std::string& data, int level, int memLevel) {
  std::string out;
  // SIZE_MAX means no size limit. A zlib failure shows as an empty string, which a real stream
  // never is, as it has at least a header.
  deflateWith(data, level, memLevel, Z_DEFAULT_STRATEGY, out, SIZE_MAX);
  return out;
}

bool compressedAtBestLevel(const std::string& data) {
  if (data.size() < 2) return false;
  unsigned cmf = static_cast<unsigned char>(data[0]), flg = static_cast<unsigned char>(data[1]);
  // The low four bits name the deflate method, and the two header bytes read as a big-endian
  // number must divide by 31. For 0x78 0xDA that is 30938 = 31 * 998.
  bool zlibHeader = (cmf & 0x0f) == 8 && (cmf * 256 + flg) % 31 == 0;
  // The top two bits hold the level hint: 0xDA gives 3 and 0x9C gives 2. zlib writes 3 for levels
  // 7 to 9, so this reflects what the encoder declared, not how small the data is.
  return zlibHeader && (flg >> 6) == 3;
}

// Returns false and leaves out alone when no trial gets below limit. The two strings must be
// distinct, since out may be overwritten while later trials still read in.
bool deflateSmallest(const std::string& in, std::string& out, size_t limit, int threads) {
  struct Setting {
    int memLevel, strategy;
  };
  static constexpr Setting kSettings[] = {
      {8, Z_DEFAULT_STRATEGY}, {8, Z_FILTERED}, {9, Z_DEFAULT_STRATEGY}, {9, Z_FILTERED}};
  const size_t trials = in.size() < kTrialThreshold ? 1 : std::size(kSettings);
  if (threads <= 1 || trials == 1) {
    bool found = false;
    std::string candidate;
    for (size_t i = 0; i < trials; ++i) {
      // Once a result exists, its size becomes the exclusive bound, so a later trial replaces it
      // only by being strictly smaller.
      size_t bound = found ? out.size() : limit;
      if (deflateWith(in, 9, kSettings[i].memLevel, kSettings[i].strategy, candidate, bound)) {
        out = std::move(candidate);
        found = true;
      }
    }
    return found;
  }
  // The same choice as one trial after the other: the smallest, the earliest of equal ones.
  std::string results[std::size(kSettings)];
  bool made[std::size(kSettings)] = {};
  // Each trial writes only its own elements of results and made, so the tasks need no lock; the
  // selection below depends on all of them having finished when runAll returns.
  WorkerPool::runAll(trials, threads, [&](size_t i) {
    made[i] = deflateWith(in, 9, kSettings[i].memLevel, kSettings[i].strategy, results[i], limit);
  });
  // The value trials stands for none found. For sizes 900, 880, 880 and 890 the strict comparison
  // picks the second.
  size_t best = trials;
  for (size_t i = 0; i < trials; ++i)
    if (made[i] && (best == trials || results[i].size() < results[best].size())) best = i;
  if (best == trials) return false;
  out = std::move(results[best]);
  return true;
}

// Recompresses a zlib stream without holding the decoded data whole: 256 KiB at a time is inflated
// and passed straight to the compressor. Only the new stream grows in memory, and out changes only
// on success.
bool redeflateInPieces(const std::string& in, std::string& out, size_t limit) {
  z_stream inf{};
  z_stream def{};
  if (inflateInit(&inf) != Z_OK) return false;
  if (deflateInit2(&def, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    inflateEnd(&inf);
    return false;
  }
  constexpr size_t kChunk = size_t(1) << 18;
  std::string decoded(kChunk, '\0');
  std::string encoded(kChunk, '\0');
  std::string result;
  inf.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  inf.avail_in = static_cast<uInt>(in.size());
  bool ok = true;
  bool ended = false;
  // Runs deflate until it leaves room in the output piece, which shows that the pending input was
  // taken; when finishing, it runs until the stream's end. It gives up as soon as the result
  // reaches limit, which spares the rest of the work.
  auto drain = [&](int flush) {
    int rc = Z_OK;
    do {
      def.next_out = reinterpret_cast<Bytef*>(encoded.data());
      def.avail_out = static_cast<uInt>(encoded.size());
      rc = deflate(&def, flush);
      if (rc == Z_STREAM_ERROR) return false;
      result.append(encoded.data(), encoded.size() - def.avail_out);
      if (result.size() >= limit) return false;
    } while (def.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    return true;
  };
  while (ok && !ended) {
    inf.next_out = reinterpret_cast<Bytef*>(decoded.data());
    inf.avail_out = static_cast<uInt>(decoded.size());
    int rc = inflate(&inf, Z_NO_FLUSH);
    // The call that reports the end may also have produced bytes, so the last piece still goes
    // through drain below before the stream is finished.
    if (rc == Z_STREAM_END) {
      ended = true;
    } else if (rc != Z_OK) {
      ok = false;  // damaged, or truncated (no progress possible)
      break;
    }
    def.next_in = reinterpret_cast<Bytef*>(decoded.data());
    def.avail_in = static_cast<uInt>(decoded.size() - inf.avail_out);
    ok = drain(Z_NO_FLUSH);
  }
  if (ok) ok = drain(Z_FINISH);
  // Both zlib states are released here whether the loop succeeded or not, so nothing between their
  // setup and this point may return from the function.
  inflateEnd(&inf);
  deflateEnd(&def);
  if (!ok) return false;
  out = std::move(result);
  return true;
}

}  // namespace pdfopt
