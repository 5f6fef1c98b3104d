// A small PNG encoder on zlib and a minimal TIFF container.
#include "RasterFiles.h"

#include "codecs/FlateStreams.h"

#include <zlib.h>

#include <stdexcept>

namespace pdfopt {
namespace {

// Most significant byte first, as PNG requires: 300 is written as 00 00 01 2C.
void put32be(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

// The length counts the data alone, while the checksum covers type and data but not the length.
// type must point to at least four characters.
void chunk(std::string& png, const char* type, const std::string& data) {
  put32be(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  put32be(png, static_cast<uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

void put16le(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8);
}

void put32le(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace

std::string encodePng(int width, int height, int channels, const std::vector<uint8_t>& samples) {
  // Widened before multiplying, so a large width cannot overflow int. Rows are packed without
  // padding, one byte per sample; samples beyond the last row are ignored.
  const size_t row = static_cast<size_t>(width) * channels;
  if (width <= 0 || height <= 0 || (channels != 1 && channels != 3) ||
      samples.size() < row * static_cast<size_t>(height))
    throw std::invalid_argument("bad raster for PNG");
  // Each row gets filter type 2 (Up), which suits scans and smooth images alike.
  std::string filtered;
  // One extra byte per row holds the filter type: an RGB row 100 pixels wide takes 301 bytes.
  filtered.reserve((row + 1) * height);
  for (int y = 0; y < height; ++y) {
    filtered += '\x02';
    const uint8_t* cur = samples.data() + row * y;
    // The first row has no row above, which the filter treats as zeros. Differences wrap modulo
    // 256: 10 below 250 is stored as 16.
    const uint8_t* prev = y > 0 ? cur - row : nullptr;
    for (size_t x = 0; x < row; ++x)
      filtered += static_cast<char>(static_cast<uint8_t>(cur[x] - (prev ? prev[x] : 0)));
  }
  const std::string deflated = deflateData(filtered, 6);
  // Even empty input deflates to a few bytes, so an empty result can only mean failure.
  if (deflated.empty()) throw std::runtime_error("PNG compression failed");

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  put32be(header, static_cast<uint32_t>(width));
  put32be(header, static_cast<uint32_t>(height));
  header += '\x08';                           // bit depth
  header += channels == 3 ? '\x02' : '\x00';  // colour type: RGB or gray
  header += std::string(3, '\0');             // compression, filter, interlace
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", deflated);
  chunk(png, "IEND", "");
  return png;
}

// Puts the fax data unchanged behind a single directory, as one strip. A negative k means Group 4,
// any other value Group 3.
std::string wrapCcittInTiff(const std::string& data, const TiffFaxLayout& p) {
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  const uint16_t kShort = 3, kLong = 4;
  // TIFF wants entries in ascending tag order, so 292 or 293 is appended last.
  std::vector<Entry> entries = {
      {256, kLong, static_cast<uint32_t>(p.columns)},
      {257, kLong, static_cast<uint32_t>(p.rows)},
      {258, kShort, 1},
      {259, kShort, static_cast<uint32_t>(p.k < 0 ? 4 : 3)},
      {262, kShort, static_cast<uint32_t>(p.inverted ? 1 : 0)},
      {273, kLong, 0},  // strip offset, set below
      {277, kShort, 1},
      {278, kLong, static_cast<uint32_t>(p.rows)},
      {279, kLong, static_cast<uint32_t>(data.size())},
  };
  // Bit 0 marks two-dimensional coding, bit 2 byte-aligned line ends: k = 4 with alignment gives
  // 5.
  if (p.k >= 0)
    entries.push_back({292, kLong, static_cast<uint32_t>((p.k > 0 ? 1 : 0) | (p.encodedByteAlign ? 4 : 0))});
  else
    entries.push_back({293, kLong, 0});
  const uint32_t ifdOffset = 8;
  // Header, entry count, 12 bytes per entry and the closing link: ten entries give 8 + 2 + 120 + 4
  // = 134.
  const uint32_t dataOffset = ifdOffset + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
  for (auto& e : entries)
    if (e.tag == 273) e.value = dataOffset;

  std::string tiff = "II";
  put16le(tiff, 42);
  put32le(tiff, ifdOffset);
  put16le(tiff, static_cast<uint16_t>(entries.size()));
  for (auto& e : entries) {
    put16le(tiff, e.tag);
    put16le(tiff, e.type);
    put32le(tiff, 1);
    // A short value fills the first half of the four-byte field; the zeros keep the entry at 12
    // bytes.
    if (e.type == kShort) {
      put16le(tiff, static_cast<uint16_t>(e.value));
      put16le(tiff, 0);
    } else {
      put32le(tiff, e.value);
    }
  }
  put32le(tiff, 0);  // no further directory
  tiff += data;
  return tiff;
}

}  // namespace pdfopt
