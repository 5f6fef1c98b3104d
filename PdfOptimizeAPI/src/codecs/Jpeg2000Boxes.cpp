#include "codecs/Jpeg2000Boxes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pdfopt {

namespace {

constexpr std::array<uint8_t, 12> kJp2Signature = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};

uint32_t read32(ByteView d, size_t at) {
  return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) | d[at + 3];
}
uint16_t read16(ByteView d, size_t at) {
  return static_cast<uint16_t>((d[at] << 8) | d[at + 1]);
}

bool isJp2(ByteView d) {
  return d.size() >= kJp2Signature.size() &&
         std::memcmp(d.data(), kJp2Signature.data(), kJp2Signature.size()) == 0;
}

struct Box {
  size_t start = 0;    // of the box header
  size_t payload = 0;  // first byte after the header
  size_t end = 0;
  char type[5] = {};
};

// The top-level boxes in order; false when a length runs past the data.
bool readBoxes(ByteView d, std::vector<Box>& boxes) {
  size_t at = 0;
  while (at < d.size()) {
    if (d.size() - at < 8) return false;
    Box box;
    box.start = at;
    uint64_t length = read32(d, at);
    std::memcpy(box.type, d.data() + at + 4, 4);
    box.payload = at + 8;
    if (length == 1) {
      if (d.size() - at < 16) return false;
      length = (uint64_t{read32(d, at + 8)} << 32) | read32(d, at + 12);
      box.payload = at + 16;
      if (length < 16) return false;
    } else if (length == 0) {
      length = d.size() - at;  // runs to the end of the data
    } else if (length < 8) {
      return false;
    }
    if (length > d.size() - at) return false;
    box.end = at + static_cast<size_t>(length);
    boxes.push_back(box);
    at = box.end;
  }
  return true;
}

bool isMetadataBox(const Box& box) {
  for (const char* type : {"xml ", "uuid", "uinf", "jp2i"})
    if (std::memcmp(box.type, type, 4) == 0) return true;
  return false;
}

}  // namespace

std::optional<Jpeg2000Coding> readJpeg2000Coding(ByteView data) {
  ByteView code = data;
  if (isJp2(data)) {
    std::vector<Box> boxes;
    readBoxes(data, boxes);  // a damaged tail does not hide the codestream before it
    code = {};
    for (const Box& b : boxes)
      if (std::memcmp(b.type, "jp2c", 4) == 0) {
        code = data.subspan(b.payload, b.end - b.payload);
        break;
      }
  }
  if (code.size() < 4 || read16(code, 0) != 0xFF4F || read16(code, 2) != 0xFF51) return std::nullopt;
  // Main header: marker segments after SOC until the first tile part.
  Jpeg2000Coding coding;
  bool size = false;
  size_t at = 2;
  while (at + 4 <= code.size()) {
    const uint16_t marker = read16(code, at);
    if (marker == 0xFF90 || marker == 0xFF93 || marker == 0xFFD9) break;
    const uint16_t length = read16(code, at + 2);
    if (length < 2 || at + 2 + length > code.size()) return std::nullopt;
    if (marker == 0xFF51) {
      // Lsiz, Rsiz, eight 4-byte sizes and offsets, Csiz, then Ssiz XRsiz YRsiz per component.
      if (length < 38) return std::nullopt;
      const size_t components = read16(code, at + 38);
      if (components == 0 || length < 38 + 3 * components) return std::nullopt;
      for (size_t c = 0; c < components; ++c) {
        const uint8_t ssiz = code[at + 40 + 3 * c];
        coding.maxPrecision = std::max(coding.maxPrecision, (ssiz & 0x7F) + 1);
        coding.signedSamples = coding.signedSamples || (ssiz & 0x80) != 0;
      }
      size = true;
    } else if (marker == 0xFF52) {
      // Lcod, Scod, progression order, layers (2), MCT, then SPcod: levels, code-block width
      // and height, code-block style, transformation.
      if (length < 12 || !size) return std::nullopt;
      coding.layers = read16(code, at + 6);
      coding.reversible = code[at + 13] == 1;
      return coding;
    }
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<Bytes> withoutJpeg2000MetadataBoxes(ByteView data) {
  if (!isJp2(data)) return std::nullopt;
  std::vector<Box> boxes;
  if (!readBoxes(data, boxes)) return std::nullopt;
  bool any = false, codestream = false;
  for (const Box& b : boxes) {
    any = any || isMetadataBox(b);
    codestream = codestream || std::memcmp(b.type, "jp2c", 4) == 0;
  }
  if (!any || !codestream) return std::nullopt;
  Bytes out;
  out.reserve(data.size());
  for (const Box& b : boxes)
    if (!isMetadataBox(b)) out.insert(out.end(), data.begin() + b.start, data.begin() + b.end);
  return out;
}

}  // namespace pdfopt
