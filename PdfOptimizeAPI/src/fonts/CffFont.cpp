// Reading of the CFF structures glyph selection depends on.
#include "fonts/CffFont.h"

#include "fonts/EncodingTables.h"

#include <hb.h>

#include <memory>

namespace pdfopt {

namespace {

// Reads a bare CFF font program into tables that lead from a glyph name, a CID or a character code
// to a glyph number, and wraps such a program as an OpenType font. CffFont::parse walks the header
// and the INDEXes behind it, then follows the Top DICT's offsets to the glyph programs, charset
// and encoding. The charset comes before the encoding, since the standard encoding and the
// supplements find glyphs by the names it gives. A read past the end yields 0 and clears Reader's
// ok, which then stays false, so checks can follow a run of reads.
struct Reader {
  std::string_view data;
  bool ok = true;

  uint32_t u8(size_t pos) {
    if (pos >= data.size()) {
      ok = false;
      return 0;
    }
    return uint8_t(data[pos]);
  }
  uint32_t u16(size_t pos) { return (u8(pos) << 8) | u8(pos + 1); }
  // Big-endian value of size bytes: 01 2C with size 2 gives 300. Callers keep size at 4 or less so
  // that it fits 32 bits.
  uint32_t offset(size_t pos, uint32_t size) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < size; ++i) v = (v << 8) | u8(pos + i);
    return v;
  }
};

// A CFF INDEX: count items, each a slice of the data.
struct Index {
  std::vector<std::string_view> items;
  size_t end = 0;
};

// Offsets count from the byte before the item data, hence the -1 in base. With pos 10, two items
// and one-byte offsets 1, 4, 6, base is 15: the items start at 16 and 19, and end is 21, where the
// next structure begins. The items are views into the reader's data and own nothing.
bool readIndex(Reader& r, size_t pos, Index& index) {
  const uint32_t count = r.u16(pos);
  if (!r.ok) return false;
  // An empty INDEX is just its two-byte count, with no offset size or offsets behind it.
  if (count == 0) {
    index.end = pos + 2;
    return true;
  }
  const uint32_t offSize = r.u8(pos + 2);
  if (offSize < 1 || offSize > 4) return false;
  const size_t offsets = pos + 3;
  const size_t base = offsets + size_t(count + 1) * offSize - 1;
  uint32_t previous = r.offset(offsets, offSize);
  for (uint32_t i = 1; i <= count && r.ok; ++i) {
    const uint32_t next = r.offset(offsets + size_t(i) * offSize, offSize);
    // Offsets may not fall and an item may not pass the end of the data; otherwise the length
    // below would wrap around or substr would throw.
    if (next < previous || base + next > r.data.size()) return false;
    index.items.push_back(r.data.substr(base + previous, next - previous));
    previous = next;
  }
  index.end = base + previous;
  return r.ok;
}

// Top DICT operators we need: charset 15, Encoding 16, CharStrings 17, ROS 12 30.
struct TopDict {
  // The defaults stand when the operator is absent: 0 selects the predefined standard charset or
  // encoding, while -1 makes parse refuse a font without CharStrings.
  long charset = 0;
  long encoding = 0;
  long charStrings = -1;
  bool ros = false;
};

// Operands precede their operator, so numbers collect until an operator takes the last one and
// clears the list.
bool readTopDict(std::string_view d, TopDict& top) {
  std::vector<double> operands;
  size_t i = 0;
  while (i < d.size()) {
    const uint8_t b0 = uint8_t(d[i]);
    if (b0 <= 21) {
      int op = b0;
      ++i;
      if (b0 == 12) {
        if (i >= d.size()) return false;
        // Two-byte operators are numbered from 1200 up, so 12 30 becomes 1230 and cannot be
        // mistaken for a one-byte operator.
        op = 1200 + uint8_t(d[i++]);
      }
      if (!operands.empty()) {
        if (op == 15) top.charset = long(operands.back());
        if (op == 16) top.encoding = long(operands.back());
        if (op == 17) top.charStrings = long(operands.back());
      }
      if (op == 1230) top.ros = true;
      operands.clear();
    } else if (b0 == 28) {
      if (i + 2 >= d.size()) return false;
      operands.push_back(int16_t((uint8_t(d[i + 1]) << 8) | uint8_t(d[i + 2])));
      i += 3;
    } else if (b0 == 29) {
      if (i + 4 >= d.size()) return false;
      const uint32_t v = (uint32_t(uint8_t(d[i + 1])) << 24) | (uint32_t(uint8_t(d[i + 2])) << 16) |
                         (uint32_t(uint8_t(d[i + 3])) << 8) | uint8_t(d[i + 4]);
      operands.push_back(double(int32_t(v)));
      i += 5;
    } else if (b0 == 30) {
      // Real number in nibbles; only its presence matters for the keys we read.
      ++i;
      while (i < d.size()) {
        const uint8_t b = uint8_t(d[i++]);
        // A nibble of F in either half of a byte ends the number.
        if ((b & 0x0F) == 0x0F || (b >> 4) == 0x0F) break;
      }
      operands.push_back(0);
    } else if (b0 >= 32 && b0 <= 246) {
      // Byte 139 is 0, 32 is -107 and 246 is 107.
      operands.push_back(int(b0) - 139);
      ++i;
    } else if (b0 >= 247 && b0 <= 250) {
      if (i + 1 >= d.size()) return false;
      // Continues upwards from 107: bytes 247 0 give 108, and 250 255 give 1131. The next branch
      // mirrors this for -108 to -1131.
      operands.push_back((int(b0) - 247) * 256 + uint8_t(d[i + 1]) + 108);
      i += 2;
    } else if (b0 >= 251 && b0 <= 254) {
      if (i + 1 >= d.size()) return false;
      operands.push_back(-(int(b0) - 251) * 256 - uint8_t(d[i + 1]) - 108);
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// SIDs below 391 name the standard strings and the rest index the font's own, so SID 393 is
// m_strings[2]. An SID beyond both gives an empty name, which parse leaves out of the name table.
std::string CffFont::nameForSid(uint32_t sid) const {
  if (sid < encodings::kCffStandardStrings.size()) return encodings::kCffStandardStrings[sid];
  const uint32_t i = sid - uint32_t(encodings::kCffStandardStrings.size());
  return i < m_strings.size() ? m_strings[i] : std::string();
}

std::optional<CffFont> CffFont::parse(std::string_view data) {
  Reader r{data};
  if (r.u8(0) != 1) return std::nullopt;  // CFF version 1 only; CFF2 differs throughout
  const uint32_t headerSize = r.u8(2);
  Index names, tops, strings;
  // Each INDEX starts where the one before it ended, so they can only be read in this order.
  if (!r.ok || !readIndex(r, headerSize, names) || !readIndex(r, names.end, tops) || tops.items.empty() ||
      !readIndex(r, tops.end, strings))
    return std::nullopt;
  TopDict top;
  if (!readTopDict(tops.items[0], top) || top.charStrings <= 0) return std::nullopt;
  Index charStrings;
  if (!readIndex(r, size_t(top.charStrings), charStrings) || charStrings.items.empty()) return std::nullopt;

  CffFont font;
  font.m_glyphCount = uint32_t(charStrings.items.size());
  font.m_cidKeyed = top.ros;
  // Copies the strings, so the finished font holds no view into data.
  for (auto s : strings.items) font.m_strings.emplace_back(s);

  const uint32_t n = font.m_glyphCount;
  font.m_charset.assign(n, 0);
  if (top.charset == 0) {
    // The predefined charset gives names, not CIDs, so it cannot serve a CID-keyed font.
    if (font.m_cidKeyed) return std::nullopt;
    for (uint32_t g = 0; g < n; ++g) font.m_charset[g] = g <= 228 ? g : 0;
  } else if (top.charset == 1 || top.charset == 2) {
    font.m_charsetKnown = false;
  } else {
    size_t pos = size_t(top.charset);
    const uint32_t format = r.u8(pos++);
    // Glyph 0 is not stored in the charset; it keeps the 0 assigned above.
    uint32_t g = 1;
    if (format == 0) {
      for (; g < n && r.ok; ++g, pos += 2) font.m_charset[g] = r.u16(pos);
    } else if (format == 1 || format == 2) {
      while (g < n && r.ok) {
        const uint32_t first = r.u16(pos);
        const uint32_t left = format == 1 ? r.u8(pos + 2) : r.u16(pos + 2);
        pos += format == 1 ? 3 : 4;
        // left counts the glyphs after the first: first 34 with left 2 gives SIDs 34, 35 and 36 to
        // three glyphs in a row. A range reaching past the last glyph is cut off there.
        for (uint32_t k = 0; k <= left && g < n; ++k) font.m_charset[g++] = first + k;
      }
    } else {
      return std::nullopt;
    }
    if (!r.ok) return std::nullopt;
  }
  if (font.m_charsetKnown) {
    for (uint32_t g = 0; g < n; ++g) {
      if (font.m_cidKeyed) {
        // emplace keeps the lowest glyph when a CID or name occurs twice.
        font.m_cidToGlyph.emplace(font.m_charset[g], g);
      } else {
        const std::string name = g == 0 ? ".notdef" : font.nameForSid(font.m_charset[g]);
        if (!name.empty()) font.m_nameToGlyph.emplace(name, g);
      }
    }
  }

  if (!font.m_cidKeyed) {
    if (top.encoding == 0) {
      if (font.m_charsetKnown)
        for (int c = 0; c < 256; ++c)
          if (const char* name = encodings::kStandard[c])
            if (auto g = font.glyphForName(name)) font.m_codeToGlyph[uint8_t(c)] = *g;
    } else if (top.encoding == 1) {
      font.m_encodingKnown = false;
    } else {
      size_t pos = size_t(top.encoding);
      const uint32_t format = r.u8(pos++);
      uint32_t g = 1;
      if ((format & 0x7F) == 0) {
        const uint32_t count = r.u8(pos++);
        // Codes are listed in glyph order from glyph 1: codes 65 and 66 go to glyphs 1 and 2.
        for (uint32_t i = 0; i < count && r.ok; ++i, ++g) font.m_codeToGlyph[uint8_t(r.u8(pos++))] = g;
      } else if ((format & 0x7F) == 1) {
        const uint32_t ranges = r.u8(pos++);
        for (uint32_t i = 0; i < ranges && r.ok; ++i) {
          const uint32_t first = r.u8(pos);
          const uint32_t left = r.u8(pos + 1);
          pos += 2;
          // One range covers left + 1 codes, and g runs on from range to range.
          for (uint32_t k = 0; k <= left && first + k < 256; ++k, ++g)
            font.m_codeToGlyph[uint8_t(first + k)] = g;
        }
      } else {
        return std::nullopt;
      }
      // The high bit of the format announces supplements, three bytes each: a code and the SID of
      // its glyph. They give further codes to glyphs and replace an entry already made for the
      // same code.
      if (format & 0x80) {
        const uint32_t sups = r.u8(pos++);
        for (uint32_t i = 0; i < sups && r.ok; ++i, pos += 3) {
          const uint32_t code = r.u8(pos);
          const std::string name = font.nameForSid(r.u16(pos + 1));
          if (auto glyph = font.glyphForName(name)) font.m_codeToGlyph[uint8_t(code)] = *glyph;
        }
      }
      if (!r.ok) return std::nullopt;
      // The encoding may list more codes than there are glyphs; those entries go, so glyphForCode
      // returns only glyph numbers below the glyph count.
      for (auto it = font.m_codeToGlyph.begin(); it != font.m_codeToGlyph.end();)
        it = it->second >= n ? font.m_codeToGlyph.erase(it) : std::next(it);
    }
  }
  return font;
}

std::optional<uint32_t> CffFont::glyphForName(const std::string& name) const {
  if (auto it = m_nameToGlyph.find(name); it != m_nameToGlyph.end()) return it->second;
  return std::nullopt;
}

std::optional<uint32_t> CffFont::glyphForCid(uint32_t cid) const {
  if (auto it = m_cidToGlyph.find(cid); it != m_cidToGlyph.end()) return it->second;
  return std::nullopt;
}

std::optional<uint32_t> CffFont::glyphForCode(uint8_t code) const {
  if (auto it = m_codeToGlyph.find(code); it != m_codeToGlyph.end()) return it->second;
  return std::nullopt;
}

std::string CffFont::wrapAsOpenType(std::string_view cff, uint32_t glyphCount) {
  std::unique_ptr<hb_face_t, decltype(&hb_face_destroy)> builder(hb_face_builder_create(), hb_face_destroy);
  auto add = [&](const char* tag, const std::string& bytes) {
    hb_blob_t* blob =
        hb_blob_create(bytes.data(), unsigned(bytes.size()), HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr);
    // The face takes its own reference to the blob, so ours is released right after. The blob
    // itself holds a copy of the bytes.
    hb_face_builder_add_table(builder.get(), hb_tag_from_string(tag, 4), blob);
    hb_blob_destroy(blob);
  };
  add("CFF ", std::string(cff));
  // maxp version 0.5: the glyph count is all a CFF-flavoured font keeps there.
  std::string maxp = {0, 0, 0x50, 0, char(glyphCount >> 8), char(glyphCount & 0xFF)};
  add("maxp", maxp);
  hb_blob_t* blob = hb_face_reference_blob(builder.get());
  unsigned length = 0;
  // The bytes belong to the blob, so they are copied out before it is released.
  const char* bytes = hb_blob_get_data(blob, &length);
  std::string out(bytes ? bytes : "", length);
  hb_blob_destroy(blob);
  return out;
}

}  // namespace pdfopt
