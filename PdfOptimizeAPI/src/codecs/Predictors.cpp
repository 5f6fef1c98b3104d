// PNG filters with an adaptive per-row choice, and the PNG and TIFF predictor decoders.
#include "codecs/Predictors.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace pdfopt {

namespace {

enum PngFilter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// Picks whichever of a (left), b (above) and c (upper left) is nearest to a + b - c. For a = 10, b
// = 20, c = 15 the estimate is 15, so c wins. On a tie a goes before b and b before c; encoder and
// decoder share this function because a different tie order would corrupt the row.
inline uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

// Bytes per complete pixel, at least one, as PNG defines it for filtering.
size_t filterStride(const PredictorParams& p) {
  return std::max<size_t>(1, static_cast<size_t>(p.colors) * p.bitsPerComponent / 8);
}

// Neighbours are read from the unfiltered `cur` and `prev`, so `out` must be a separate buffer.
// Bytes left of the first pixel count as 0. The sum for Average is taken in int and does not wrap:
// 200 and 100 predict 150. The final subtraction wraps modulo 256, which the decoder's addition
// reverses.
void filterRow(uint8_t type, const uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) {
    const int a = i >= bpp ? cur[i - bpp] : 0;
    const int b = prev[i];
    const int c = i >= bpp ? prev[i - bpp] : 0;
    int predicted = 0;
    switch (type) {
      case kSub:
        predicted = a;
        break;
      case kUp:
        predicted = b;
        break;
      case kAverage:
        predicted = (a + b) / 2;
        break;
      case kPaeth:
        predicted = paeth(a, b, c);
        break;
      default:
        break;
    }
    out[i] = static_cast<uint8_t>(cur[i] - predicted);
  }
}

// Estimates how well a filtered row will compress. Reading bytes as signed makes small steps in
// either direction cheap: 1 and 255 both count as 1, while 128 counts as 128.
uint64_t signedSum(const uint8_t* bytes, size_t n) {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i)
    sum += static_cast<uint64_t>(std::abs(static_cast<int>(static_cast<int8_t>(bytes[i]))));
  return sum;
}

// A zero row size stands for bad parameters; passing this check also makes the divisions by the
// row size valid.
bool validParams(const PredictorParams& p) {
  return p.rowBytes() != 0;
}

// Restores the row in place, from left to right, because Sub, Average and Paeth need the already
// restored byte at i - bpp. `prev` must likewise be a restored row.
void unfilterRow(uint8_t type, uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp) {
  switch (type) {
    case kSub:
      for (size_t i = bpp; i < n; ++i) cur[i] = static_cast<uint8_t>(cur[i] + cur[i - bpp]);
      break;
    case kUp:
      for (size_t i = 0; i < n; ++i) cur[i] = static_cast<uint8_t>(cur[i] + prev[i]);
      break;
    case kAverage:
      for (size_t i = 0; i < n; ++i) {
        const int a = i >= bpp ? cur[i - bpp] : 0;
        cur[i] = static_cast<uint8_t>(cur[i] + (a + prev[i]) / 2);
      }
      break;
    case kPaeth:
      for (size_t i = 0; i < n; ++i) {
        const int a = i >= bpp ? cur[i - bpp] : 0;
        const int c = i >= bpp ? prev[i - bpp] : 0;
        cur[i] = static_cast<uint8_t>(cur[i] + paeth(a, prev[i], c));
      }
      break;
    default:
      break;
  }
}

// Needs parameters that passed validParams. With 9-byte rows each record takes 10 bytes, so 25
// bytes of input give two rows, 18 bytes of output and the partial row error. The result is filled
// in directly rather than through failure(), which would drop the rows decoded so far.
Result<Bytes> pngDecode(ByteView data, const PredictorParams& p) {
  Result<Bytes> result;
  const size_t rowBytes = p.rowBytes();
  const size_t bpp = filterStride(p);
  const size_t rows = data.size() / (rowBytes + 1);
  Bytes& out = result.value;
  out.resize(rows * rowBytes);
  Bytes zero(rowBytes, 0);
  for (size_t y = 0; y < rows; ++y) {
    const uint8_t* src = data.data() + y * (rowBytes + 1);
    const uint8_t type = src[0];
    if (type > kPaeth) {
      // Cuts the output back to the rows before the bad one, as it was sized for all of them.
      out.resize(y * rowBytes);
      result.error = "unknown PNG filter type";
      return result;
    }
    uint8_t* cur = out.data() + y * rowBytes;
    std::copy(src + 1, src + 1 + rowBytes, cur);
    unfilterRow(type, cur, y == 0 ? zero.data() : cur - rowBytes, rowBytes, bpp);
  }
  if (data.size() % (rowBytes + 1) != 0) result.error = "partial final row";
  return result;
}

// Horizontal differencing per component, modulo the depth; rows are independent.
Result<Bytes> tiffDecode(ByteView data, const PredictorParams& p) {
  const size_t rowBytes = p.rowBytes();
  // Copying everything first is what carries a partial final row through, since the loop below
  // touches whole rows only.
  Bytes out(data.begin(), data.end());
  const size_t rows = out.size() / rowBytes;
  const size_t colors = static_cast<size_t>(p.colors);
  const size_t columns = static_cast<size_t>(p.columns);
  for (size_t y = 0; y < rows; ++y) {
    uint8_t* row = out.data() + y * rowBytes;
    switch (p.bitsPerComponent) {
      case 8:
        // The first pixel is stored as it is, so adding starts at the second. RGB bytes 10 20 30 1
        // 2 3 become 10 20 30 11 22 33.
        for (size_t i = colors; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - colors]);
        break;
      case 16:
        for (size_t i = colors; i < columns * colors; ++i) {
          // Samples are big-endian and added as whole 16-bit values so that a carry reaches the
          // high byte: 0x00FF plus 0x0001 gives 0x0100. Casting the two halves back drops anything
          // above 16 bits.
          const unsigned left = (row[2 * (i - colors)] << 8) | row[2 * (i - colors) + 1];
          const unsigned v = ((row[2 * i] << 8) | row[2 * i + 1]) + left;
          row[2 * i] = static_cast<uint8_t>(v >> 8);
          row[2 * i + 1] = static_cast<uint8_t>(v);
        }
        break;
      default: {
        const int bits = p.bitsPerComponent;
        // Depths 1, 2 and 4 divide 8, so a sample never straddles two bytes. Samples are packed
        // from the high bit down: at 4 bits, sample 0 has shift 4 and sample 1 has shift 0. `put`
        // masks the sum, so 9 + 10 = 19 is stored as 3, and leaves the other samples of the byte
        // alone.
        const unsigned mask = (1u << bits) - 1;
        auto get = [&](size_t i) { return (row[i * bits / 8] >> (8 - bits - (i * bits) % 8)) & mask; };
        auto put = [&](size_t i, unsigned v) {
          const int shift = static_cast<int>(8 - bits - (i * bits) % 8);
          uint8_t& byte = row[i * bits / 8];
          byte = static_cast<uint8_t>((byte & ~(mask << shift)) | ((v & mask) << shift));
        };
        for (size_t i = colors; i < columns * colors; ++i) put(i, get(i) + get(i - colors));
      }
    }
  }
  return Result<Bytes>::success(std::move(out));
}

}  // namespace

size_t PredictorParams::rowBytes() const {
  const bool depthOk = bitsPerComponent == 1 || bitsPerComponent == 2 || bitsPerComponent == 4 ||
                       bitsPerComponent == 8 || bitsPerComponent == 16;
  if (!depthOk || colors < 1 || colors > 32 || columns < 1) return 0;
  // The product is taken in 64 bits, where even the largest accepted values fit. Rows are padded
  // to whole bytes: 10 one-bit samples take 2 bytes.
  const uint64_t bits = static_cast<uint64_t>(columns) * static_cast<uint64_t>(colors) * bitsPerComponent;
  if (bits / 8 > kMaxDecodedBytes) return 0;
  return static_cast<size_t>((bits + 7) / 8);
}

Result<Bytes> pngPredictEncode(ByteView rows, const PredictorParams& params) {
  using Out = Result<Bytes>;
  if (!validParams(params)) return Out::failure("invalid predictor parameters");
  const size_t rowBytes = params.rowBytes();
  if (rows.size() % rowBytes != 0) return Out::failure("data is not made of whole rows");
  const size_t count = rows.size() / rowBytes;
  const size_t bpp = filterStride(params);

  Bytes out(count * (rowBytes + 1));
  Bytes zero(rowBytes, 0);
  // One buffer per filter type, indexed by the type's value, so the winner can be copied out
  // without filtering the row again.
  std::array<Bytes, 5> trial;
  for (auto& t : trial) t.resize(rowBytes);
  for (size_t y = 0; y < count; ++y) {
    const uint8_t* cur = rows.data() + y * rowBytes;
    // Filters work against the original row above, which is what the decoder has restored by then;
    // the first row uses a row of zeros on both sides.
    const uint8_t* prev = y == 0 ? zero.data() : cur - rowBytes;
    size_t best = 0;
    uint64_t bestSum = UINT64_MAX;
    for (uint8_t type = kNone; type <= kPaeth; ++type) {
      filterRow(type, cur, prev, rowBytes, bpp, trial[type].data());
      const uint64_t sum = signedSum(trial[type].data(), rowBytes);
      // The strict comparison keeps the lowest type on a tie, so an all-zero row stays with None.
      if (sum < bestSum) {
        bestSum = sum;
        best = type;
      }
    }
    uint8_t* dst = out.data() + y * (rowBytes + 1);
    dst[0] = static_cast<uint8_t>(best);
    std::copy(trial[best].begin(), trial[best].end(), dst + 1);
  }
  return Out::success(std::move(out));
}

Result<Bytes> predictorDecode(ByteView data, const PredictorParams& params) {
  using Out = Result<Bytes>;
  // Handled before the parameters are checked, because without a predictor the row layout plays no
  // part.
  if (params.predictor == 1) return Out::success(Bytes(data.begin(), data.end()));
  if (!validParams(params)) return Out::failure("invalid predictor parameters");
  if (params.predictor == 2) return tiffDecode(data, params);
  if (params.predictor >= 10 && params.predictor <= 15) return pngDecode(data, params);
  return Out::failure("unknown predictor");
}

}  // namespace pdfopt
