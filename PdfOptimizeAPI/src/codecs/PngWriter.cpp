// PNG chunks around our PNG filters and Flate.
#include "codecs/PngWriter.h"

#include "codecs/Flate.h"
#include "codecs/Predictors.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace pdfopt {

namespace {

// Appends the most significant byte first, the order PNG uses for lengths, dimensions and CRCs:
// 0x00000102 becomes 00 00 01 02.
void put32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Appends length, type, data and CRC. The length field counts the data alone, while the CRC covers
// type and data but not the length, which is why `start` is taken after the length is written.
// Only four of the five characters of `type` go out; the fifth is the string's terminating zero.
void chunk(Bytes& out, const char type[5], const uint8_t* data, size_t size) {
  put32(out, static_cast<uint32_t>(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  put32(out, static_cast<uint32_t>(crc));
}

// Chunks are limited to 2^31 - 1 bytes; image data is split well below that.
constexpr size_t kMaxChunk = size_t{1} << 30;

}  // namespace

Result<Bytes> writePng(const PixelImage& image, ByteView alpha) {
  using Out = Result<Bytes>;
  if (!image.valid() || (image.model != PixelModel::Gray && image.model != PixelModel::Rgb) ||
      image.components != componentsOf(image.model))
    return Out::failure("PNG output takes gray or RGB images");
  const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  if (!alpha.empty() && alpha.size() != pixels) return Out::failure("alpha plane does not match the image");

  const int channels = image.components + (alpha.empty() ? 0 : 1);
  Bytes interleaved;
  ByteView rows = image.samples;
  if (!alpha.empty()) {
    // Each pixel grows from n to n + 1 bytes with its alpha last, so RGB pixel 2 moves from byte 6
    // to byte 8 and its alpha lands at byte 11.
    interleaved.resize(pixels * static_cast<size_t>(channels));
    const size_t n = static_cast<size_t>(image.components);
    for (size_t p = 0; p < pixels; ++p) {
      std::copy_n(image.samples.data() + p * n, n, interleaved.data() + p * (n + 1));
      interleaved[p * (n + 1) + n] = alpha[p];
    }
    rows = interleaved;
  }
  // The filter must see the interleaved layout: `channels` includes alpha, so the left neighbour
  // it subtracts is the same channel of the previous pixel.
  auto filtered = pngPredictEncode(rows, PredictorParams{15, channels, 8, image.width});
  if (!filtered.ok()) return Out::failure(filtered.error);
  auto compressed = flateEncode(filtered.value, 9);
  if (!compressed.ok()) return Out::failure(compressed.error);

  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put32(header, static_cast<uint32_t>(image.width));
  put32(header, static_cast<uint32_t>(image.height));
  const uint8_t colourType =
      image.model == PixelModel::Gray ? (alpha.empty() ? 0 : 4) : (alpha.empty() ? 2 : 6);
  header.insert(header.end(),
                {8, colourType, 0, 0, 0});  // depth, colour type, deflate, adaptive, no interlace
  chunk(png, "IHDR", header.data(), header.size());
  // The IDAT chunks are slices of one zlib stream, which readers join again, so a cut may fall
  // anywhere.
  for (size_t pos = 0; pos < compressed.value.size(); pos += kMaxChunk)
    chunk(png, "IDAT", compressed.value.data() + pos, std::min(kMaxChunk, compressed.value.size() - pos));
  chunk(png, "IEND", nullptr, 0);
  return Out::success(std::move(png));
}

}  // namespace pdfopt
