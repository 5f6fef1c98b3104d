// Sample packing at the depths PDF images use.
#include "codecs/BitPacking.h"

#include <algorithm>

namespace pdfopt {

namespace {

// The gate for every packing function here: packedRowBytes turns any other depth into 0, which
// both converters report as a failure.
bool supportedDepth(int bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

}  // namespace

// The bit count is rounded up to whole bytes because each row starts on a byte boundary: 5 samples
// of 4 bits are 20 bits, so 3 bytes. The product is taken in 64 bits since two ints could
// overflow.
size_t packedRowBytes(int samplesPerRow, int bitsPerSample) {
  if (samplesPerRow <= 0 || !supportedDepth(bitsPerSample)) return 0;
  const uint64_t bits = static_cast<uint64_t>(samplesPerRow) * static_cast<uint64_t>(bitsPerSample);
  return static_cast<size_t>((bits + 7) / 8);
}

Result<Bytes> unpackSamples(ByteView packed, int samplesPerRow, int rows, int bitsPerSample,
                            SampleScale scale) {
  using Out = Result<Bytes>;
  const size_t rowBytes = packedRowBytes(samplesPerRow, bitsPerSample);
  if (rowBytes == 0 || rows <= 0) return Out::failure("unsupported sample layout");
  if (!decodedSizeAllowed(static_cast<uint64_t>(samplesPerRow), static_cast<uint64_t>(rows), 1))
    return Out::failure("image too large");
  // Dividing instead of multiplying rowBytes by rows keeps the check free of overflow; 10 bytes at
  // 3 per row hold 3 full rows, and the spare byte is ignored.
  if (packed.size() / rowBytes < static_cast<size_t>(rows)) return Out::failure("sample data too short");

  const size_t width = static_cast<size_t>(samplesPerRow);
  Bytes out(width * static_cast<size_t>(rows));
  const int maxValue = bitsPerSample >= 8 ? 255 : (1 << bitsPerSample) - 1;
  // The division is exact for each depth below 8, so the top value lands on 255: at 2 bits the
  // factor is 85 and a sample of 2 becomes 170.
  const int factor = scale == SampleScale::ToByte ? 255 / maxValue : 1;  // 255, 85, 17 or 1
  for (size_t y = 0; y < static_cast<size_t>(rows); ++y) {
    const uint8_t* src = packed.data() + y * rowBytes;
    uint8_t* dst = out.data() + y * width;
    switch (bitsPerSample) {
      case 8:
        std::copy(src, src + width, dst);
        break;
      case 16:
        // The high byte comes first in the packed data, so 0xABCD is kept as 0xAB.
        for (size_t x = 0; x < width; ++x) dst[x] = src[2 * x];
        break;
      default: {
        const int perByte = 8 / bitsPerSample;
        for (size_t x = 0; x < width; ++x) {
          // Samples fill a byte from its high end: at 2 bits, sample 1 has shift 8 - 2 * 2 = 4.
          const int shift = 8 - bitsPerSample * (static_cast<int>(x % perByte) + 1);
          dst[x] = static_cast<uint8_t>(((src[x / perByte] >> shift) & maxValue) * factor);
        }
      }
    }
  }
  return Out::success(std::move(out));
}

Result<Bytes> packSamples(ByteView samples, int samplesPerRow, int rows, int bitsPerSample,
                          SampleScale scale) {
  using Out = Result<Bytes>;
  const size_t rowBytes = packedRowBytes(samplesPerRow, bitsPerSample);
  if (rowBytes == 0 || rows <= 0) return Out::failure("unsupported sample layout");
  const size_t width = static_cast<size_t>(samplesPerRow);
  if (samples.size() / width < static_cast<size_t>(rows)) return Out::failure("sample data too short");

  // Must start zeroed, because depths below 8 OR their samples in and leave the row's padding bits
  // untouched.
  Bytes out(rowBytes * static_cast<size_t>(rows), 0);
  const int maxValue = bitsPerSample >= 8 ? 255 : (1 << bitsPerSample) - 1;
  for (size_t y = 0; y < static_cast<size_t>(rows); ++y) {
    const uint8_t* src = samples.data() + y * width;
    uint8_t* dst = out.data() + y * rowBytes;
    switch (bitsPerSample) {
      case 8:
        std::copy(src, src + width, dst);
        break;
      case 16:
        for (size_t x = 0; x < width; ++x) {
          // Raw values are the high byte only, as unpacking kept them.
          dst[2 * x] = src[x];
          dst[2 * x + 1] = scale == SampleScale::ToByte ? src[x] : 0;
        }
        break;
      default: {
        const int perByte = 8 / bitsPerSample;
        for (size_t x = 0; x < width; ++x) {
          int v = src[x];
          if (scale == SampleScale::ToByte) {
            // Adding 127 rounds to the nearest level: at 4 bits, 100 gives (1500 + 127) / 255 = 6.
            v = (v * maxValue + 127) / 255;
          } else if (v > maxValue) {
            // One misfit discards the whole output, since a larger value would spill into the
            // neighbouring sample's bits.
            return Out::failure("sample value does not fit the depth");
          }
          const int shift = 8 - bitsPerSample * (static_cast<int>(x % perByte) + 1);
          dst[x / perByte] = static_cast<uint8_t>(dst[x / perByte] | (v << shift));
        }
      }
    }
  }
  return Out::success(std::move(out));
}

PixelImage bitsToGray(const BitImage& image) {
  PixelImage gray;
  if (!image.valid()) return gray;
  gray.width = image.width;
  gray.height = image.height;
  gray.model = PixelModel::Gray;
  gray.components = 1;
  auto unpacked = unpackSamples(image.bits, image.width, image.height, 1, SampleScale::ToByte);
  gray.samples = std::move(unpacked.value);
  return gray;
}

// Rows are padded to whole bytes and padding bits stay 0. A threshold of 0 or less makes each
// pixel a 1 bit, and one above 255 makes none.
BitImage grayToBits(const PixelImage& gray, int threshold) {
  BitImage bits;
  if (!gray.valid() || gray.components != 1 || gray.model != PixelModel::Gray) return bits;
  bits.width = gray.width;
  bits.height = gray.height;
  const size_t rowBytes = bits.rowBytes();
  bits.bits.assign(rowBytes * static_cast<size_t>(gray.height), 0);
  for (size_t y = 0; y < static_cast<size_t>(gray.height); ++y) {
    const uint8_t* src = gray.samples.data() + y * static_cast<size_t>(gray.width);
    uint8_t* dst = bits.bits.data() + y * rowBytes;
    // The leftmost pixel is the high bit: pixel 10 sets mask 0x20 in byte 1.
    for (size_t x = 0; x < static_cast<size_t>(gray.width); ++x)
      if (src[x] >= threshold) dst[x / 8] = static_cast<uint8_t>(dst[x / 8] | (0x80 >> (x % 8)));
  }
  return bits;
}

}  // namespace pdfopt
