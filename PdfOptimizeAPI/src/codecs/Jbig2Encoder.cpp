// The generic region is coded pixel by pixel from the 16-pixel template with its nominal adaptive
// pixels; three shift registers carry the template's rows along, and their bits fall exactly into
// the context's bit order (the row two above in bits 11-15, the row above in 4-10, the current row
// in 0-3). A row equal to the one above is coded as one "typical" bit instead of its pixels.
#include "codecs/Jbig2Encoder.h"

#include "codecs/MqEncoder.h"

#include <cstring>

namespace pdfopt {

namespace {

constexpr uint8_t kPageInformation = 48;
constexpr uint8_t kImmediateLosslessGenericRegion = 39;
// The context the typical-row bit of the 16-pixel template is coded in.
constexpr uint32_t kTypicalRowContext = 0x9B25;
constexpr size_t kContexts = 1u << 16;
// The adaptive pixels at their nominal places: (3,-1), (-3,-1), (2,-2), (-2,-2).
constexpr int8_t kAdaptivePixels[8] = {3, -1, -3, -1, 2, -2, -2, -2};

void putU32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// A segment header with no referred-to segments, on page 1.
void putSegmentHeader(Bytes& out, uint32_t number, uint8_t type, uint32_t dataLength) {
  putU32(out, number);
  out.push_back(type);  // page association in one byte, not deferred
  out.push_back(0);     // no referred-to segments, no retention
  out.push_back(1);     // page 1
  putU32(out, dataLength);
}

// JBIG2 rows: 1 bits black, the bits after the last column clear (they read as white there),
// two white rows above the first for the template.
struct Rows {
  size_t stride = 0;
  std::vector<uint8_t> bits;

  const uint8_t* row(int y) const { return bits.data() + stride * static_cast<size_t>(y + 2); }
};

Rows jbig2Rows(const BitImage& image) {
  Rows rows;
  // One spare byte on the right: the template reads up to four columns past the last.
  rows.stride = image.rowBytes() + 1;
  rows.bits.assign(rows.stride * static_cast<size_t>(image.height + 2), 0);
  const int tail = image.width % 8;
  const uint8_t lastMask = tail ? static_cast<uint8_t>(0xFF << (8 - tail)) : 0xFF;
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* src = image.bits.data() + image.rowBytes() * static_cast<size_t>(y);
    uint8_t* dst = rows.bits.data() + rows.stride * static_cast<size_t>(y + 2);
    for (size_t i = 0; i < image.rowBytes(); ++i) dst[i] = static_cast<uint8_t>(~src[i]);
    dst[image.rowBytes() - 1] &= lastMask;
  }
  return rows;
}

inline uint32_t pixel(const uint8_t* row, int x) {
  return (row[x >> 3] >> (7 - (x & 7))) & 1u;
}

Bytes codeRegion(const Rows& rows, int width, int height) {
  MqEncoder coder(kContexts);
  bool typical = false;
  for (int y = 0; y < height; ++y) {
    const uint8_t* cur = rows.row(y);
    const uint8_t* up = rows.row(y - 1);
    const uint8_t* up2 = rows.row(y - 2);
    const bool same = std::memcmp(cur, up, rows.stride) == 0;
    coder.encode(kTypicalRowContext, same != typical);
    typical = same;
    if (same) continue;
    // At column x: up2 holds x-2..x+2, up1 x-3..x+3, here x-4..x-1, the leftmost in the high bit.
    // Reads past the last column find the cleared bits and the spare byte: white, as they should.
    uint32_t r2 = (pixel(up2, 0) << 2) | (pixel(up2, 1) << 1) | pixel(up2, 2);
    uint32_t r1 = (pixel(up, 0) << 3) | (pixel(up, 1) << 2) | (pixel(up, 2) << 1) | pixel(up, 3);
    uint32_t r0 = 0;
    for (int x = 0; x < width; ++x) {
      const uint32_t bit = pixel(cur, x);
      coder.encode((r2 << 11) | (r1 << 4) | r0, static_cast<int>(bit));
      r2 = ((r2 << 1) | pixel(up2, x + 3)) & 0x1F;
      r1 = ((r1 << 1) | pixel(up, x + 4)) & 0x7F;
      r0 = ((r0 << 1) | bit) & 0xF;
    }
  }
  return coder.finish();
}

}  // namespace

Result<Bytes> encodeJbig2Generic(const BitImage& image) {
  if (!image.valid()) return Result<Bytes>::failure("invalid bitonal image");
  const auto width = static_cast<uint32_t>(image.width), height = static_cast<uint32_t>(image.height);
  Bytes out;

  constexpr uint32_t kPageInfoLength = 19;
  putSegmentHeader(out, 0, kPageInformation, kPageInfoLength);
  putU32(out, width);
  putU32(out, height);
  putU32(out, 0);  // resolution unknown
  putU32(out, 0);
  out.push_back(0x01);  // eventually lossless; default pixel white, combination OR
  out.push_back(0);     // not striped
  out.push_back(0);

  const Bytes coded = codeRegion(jbig2Rows(image), image.width, image.height);
  constexpr uint32_t kRegionInfoLength = 17, kGenericHeaderLength = 1 + sizeof kAdaptivePixels;
  putSegmentHeader(out, 1, kImmediateLosslessGenericRegion,
                   kRegionInfoLength + kGenericHeaderLength + static_cast<uint32_t>(coded.size()));
  putU32(out, width);
  putU32(out, height);
  putU32(out, 0);  // at the page's origin
  putU32(out, 0);
  out.push_back(0);     // combination OR
  out.push_back(0x08);  // arithmetic coding, template 0, typical prediction on
  for (int8_t a : kAdaptivePixels) out.push_back(static_cast<uint8_t>(a));
  out.insert(out.end(), coded.begin(), coded.end());
  return Result<Bytes>::success(std::move(out));
}

}  // namespace pdfopt
