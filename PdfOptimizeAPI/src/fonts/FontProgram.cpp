// Opening font programs with harfbuzz and reading their cmap subtables.
#include "fonts/FontProgram.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace pdfopt {

namespace {

// Reads big-endian sfnt data held in strings, opens an embedded font program as a harfbuzz face
// and font, and rebuilds TrueType files without the tables PDF readers ignore. Opening first
// brings the bytes into sfnt form, wrapping bare CFF, then builds the face over that copy and
// lastly reads the outline kind and cmaps. Later lookups by code, character or name answer from
// what opening stored. Fingerprints replay a glyph through drawing callbacks into text, so
// outlines compare as strings. The big-endian readers return 0 past the end of the data, so a 0
// can also mean missing bytes.
uint32_t be16(const std::string& s, size_t pos) {
  return pos + 1 < s.size() ? (uint32_t(uint8_t(s[pos])) << 8) | uint8_t(s[pos + 1]) : 0;
}
uint32_t be32(const std::string& s, size_t pos) {
  return (be16(s, pos) << 16) | be16(s, pos + 2);
}

// Reads one cmap subtable into code -> glyph pairs; false for formats we do not read.
bool readSubtable(const std::string& t, size_t off, uint32_t glyphCount,
                  const std::function<void(uint32_t, uint32_t)>& add) {
  // Only the format word is covered here; each case checks its own extent. Pairs added before a
  // later failure stay in the caller's map.
  if (off + 4 > t.size()) return false;
  const uint32_t format = be16(t, off);
  auto put = [&](uint32_t code, uint32_t glyph) {
    // Glyph 0 is .notdef, so a code mapped to it counts as unmapped. Ids beyond the font's glyph
    // count are dropped without failing the subtable.
    if (glyph != 0 && glyph < glyphCount) add(code, glyph);
  };
  switch (format) {
    case 0:
      if (off + 6 + 256 > t.size()) return false;
      for (uint32_t c = 0; c < 256; ++c) put(c, uint8_t(t[off + 6 + c]));
      return true;
    case 4: {
      // This field is twice the segment count, which is also the byte length of each parallel
      // array. With 3 segments it is 6: ends at off + 14, starts at off + 22 (after a 2-byte pad),
      // deltas at off + 28, range offsets at off + 34.
      const uint32_t segX2 = be16(t, off + 6);
      const size_t ends = off + 14, starts = ends + segX2 + 2, deltas = starts + segX2,
                   rangeOffsets = deltas + segX2;
      if (rangeOffsets + segX2 > t.size()) return false;
      for (uint32_t s = 0; s < segX2 / 2; ++s) {
        const uint32_t end = be16(t, ends + 2 * s), start = be16(t, starts + 2 * s);
        const uint32_t delta = be16(t, deltas + 2 * s), ro = be16(t, rangeOffsets + 2 * s);
        if (start > end) continue;
        // 0xFFFF is the code of the closing segment, not a character, so it is left out.
        for (uint32_t c = start; c <= end && c != 0xFFFF; ++c) {
          uint32_t glyph;
          if (ro == 0) {
            // The delta works modulo 65536, which lets it stand for a negative number: code 0x41
            // with delta 0xFFC4 gives 0x10005, so glyph 5.
            glyph = (c + delta) & 0xFFFF;
          } else {
            // The range offset counts bytes from its own position in the array, not from the start
            // of the subtable. With the array at 34, segment 1, offset 4 and the third code of the
            // segment, the glyph is at 34 + 2 + 4 + 4 = 44.
            const size_t at = rangeOffsets + 2 * s + ro + 2 * (c - start);
            if (at + 1 >= t.size()) return false;
            glyph = be16(t, at);
            // A stored 0 means no glyph and must stay 0; adding the delta would turn it into a
            // real id.
            if (glyph) glyph = (glyph + delta) & 0xFFFF;
          }
          put(c, glyph);
        }
      }
      return true;
    }
    case 6: {
      const uint32_t first = be16(t, off + 6), count = be16(t, off + 8);
      if (off + 10 + 2 * size_t(count) > t.size()) return false;
      for (uint32_t i = 0; i < count; ++i) put(first + i, be16(t, off + 10 + 2 * i));
      return true;
    }
    case 12: {
      if (off + 16 > t.size()) return false;
      const uint32_t groups = be32(t, off + 12);
      if (off + 16 + 12 * size_t(groups) > t.size()) return false;
      for (uint32_t g = 0; g < groups; ++g) {
        const size_t at = off + 16 + 12 * size_t(g);
        const uint32_t start = be32(t, at), end = be32(t, at + 4), glyph = be32(t, at + 8);
        // A reversed group, or one spanning more than the Unicode range, fails the subtable,
        // whereas a reversed format 4 segment is just skipped.
        if (end < start || end - start > 0x10FFFF) return false;
        for (uint32_t c = start; c <= end; ++c) put(c, glyph + (c - start));
      }
      return true;
    }
    default:
      return false;
  }
}

// Writes each drawing step as text, such as "M 10.000 20.500;". Rounding to three decimals makes
// coordinates that differ by less than the last digit usually compare equal.
struct OutlineRecorder {
  std::string text;
  void add(char op, std::initializer_list<float> values) {
    text += op;
    char buf[32];
    for (float v : values) {
      std::snprintf(buf, sizeof buf, " %.3f", double(v));
      text += buf;
    }
    text += ';';
  }
};

// Built on first use and shared by all later calls, so it is never destroyed. The callbacks keep
// no state: they cast the draw data pointer to OutlineRecorder, so callers must pass one.
hb_draw_funcs_t* outlineFuncs() {
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(
        f,
        [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
          static_cast<OutlineRecorder*>(d)->add('M', {x, y});
        },
        nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(
        f,
        [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
          static_cast<OutlineRecorder*>(d)->add('L', {x, y});
        },
        nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(
        f,
        [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
          static_cast<OutlineRecorder*>(d)->add('Q', {cx, cy, x, y});
        },
        nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(
        f,
        [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
           float y, void*) {
          static_cast<OutlineRecorder*>(d)->add('C', {c1x, c1y, c2x, c2y, x, y});
        },
        nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(
        f,
        [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) {
          static_cast<OutlineRecorder*>(d)->add('Z', {});
        },
        nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

void putBe16(std::string& s, size_t pos, uint32_t v) {
  s[pos] = char((v >> 8) & 0xFF);
  s[pos + 1] = char(v & 0xFF);
}
void putBe32(std::string& s, size_t pos, uint32_t v) {
  putBe16(s, pos, v >> 16);
  putBe16(s, pos + 2, v & 0xFFFF);
}

// The sum of big-endian 32-bit words, the data taken as zero-padded to a multiple of four.
uint32_t sfntChecksum(const std::string& s, size_t begin, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i < length; i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < length ? uint8_t(s[begin + i + k]) : 0u);
    // Unsigned overflow is intended, since sfnt checksums are sums modulo 2^32.
    sum += word;
  }
  return sum;
}

}  // namespace

// Collects the surviving directory records, then writes a new header, copies the bodies and fills
// in each record, and sets the whole-file checksum last. Programs with CFF outlines (OTTO) are
// refused by the version test.
std::optional<std::string> withoutReaderUnusedTables(const std::string& sfnt) {
  if (sfnt.size() < 12) return std::nullopt;
  const uint32_t version = be32(sfnt, 0);
  if (version != 0x00010000 && version != 0x74727565 /* true */) return std::nullopt;
  const uint32_t count = be16(sfnt, 4);
  if (12 + 16 * size_t(count) > sfnt.size()) return std::nullopt;

  struct Record {
    std::string tag;
    size_t offset, length;
  };
  std::vector<Record> kept;
  bool dropping = false;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t rec = 12 + 16 * size_t(i);
    Record r{sfnt.substr(rec, 4), be32(sfnt, rec + 8), be32(sfnt, rec + 12)};
    // The offset is tested first so that the subtraction cannot wrap.
    if (r.offset > sfnt.size() || r.length > sfnt.size() - r.offset) return std::nullopt;
    const bool unused = std::any_of(std::begin(kReaderUnusedTables), std::end(kReaderUnusedTables),
                                    [&](const char* tag) { return r.tag == tag; });
    if (unused)
      dropping = true;
    else
      kept.push_back(std::move(r));
  }
  if (!dropping) return std::nullopt;
  // The sfnt directory is ordered by tag so that readers can search it by halves. Sorting also
  // brings equal tags together for the check below.
  std::sort(kept.begin(), kept.end(), [](const Record& a, const Record& b) { return a.tag < b.tag; });
  for (size_t i = 1; i < kept.size(); ++i)
    if (kept[i].tag == kept[i - 1].tag) return std::nullopt;  // which one would a reader take?

  const uint32_t n = uint32_t(kept.size());
  uint32_t power = 1, log = 0;
  // Finds the largest power of two not above the table count for the header's search fields. Ten
  // tables give power 8 and log 3, so the fields become 128, 3 and 160 - 128 = 32.
  while (power * 2 <= n) {
    power *= 2;
    ++log;
  }
  std::string out(12 + 16 * size_t(n), '\0');
  putBe32(out, 0, version);
  putBe16(out, 4, n);
  putBe16(out, 6, power * 16);
  putBe16(out, 8, log);
  putBe16(out, 10, n * 16 - power * 16);
  size_t headAt = std::string::npos;
  for (uint32_t i = 0; i < n; ++i) {
    const Record& r = kept[i];
    // A multiple of four each time: the directory's size is one, and every body is padded below.
    const size_t at = out.size();
    out.append(sfnt, r.offset, r.length);
    if (r.tag == "head") {
      if (r.length < 12) return std::nullopt;
      headAt = at;
      putBe32(out, at + 8, 0);  // the adjustment is summed as zero
    }
    out.append((4 - r.length % 4) % 4, '\0');
    const size_t rec = 12 + 16 * size_t(i);
    std::memcpy(&out[rec], r.tag.data(), 4);
    putBe32(out, rec + 4, sfntChecksum(out, at, r.length));
    putBe32(out, rec + 8, uint32_t(at));
    putBe32(out, rec + 12, uint32_t(r.length));
  }
  // Must come after every record is written, because the sum covers the directory too. The field
  // is still zero here, and filling it makes the whole file sum to 0xB1B0AFBA.
  if (headAt != std::string::npos) putBe32(out, headAt + 8, 0xB1B0AFBAu - sfntChecksum(out, 0, out.size()));
  return out;
}

// Copies the bytes out, so the result outlives the blob reference released here. The tag must have
// four characters, padded with spaces as in "CFF ".
std::string sfntTable(hb_face_t* face, const char* tag) {
  hb_blob_t* blob = hb_face_reference_table(face, hb_tag_from_string(tag, 4));
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  std::string out(data ? data : "", length);
  hb_blob_destroy(blob);
  return out;
}

std::optional<FontProgram> FontProgram::open(std::string bytes, ProgramFormat format) {
  FontProgram p;
  p.m_format = format;
  p.m_bytes = std::move(bytes);
  if (format == ProgramFormat::Type1C || format == ProgramFormat::CidFontType0C) {
    p.m_cff = CffFont::parse(p.m_bytes);
    // The declared format must agree with the CFF itself: CID-keyed for CidFontType0C, name-keyed
    // for Type1C.
    if (!p.m_cff || p.m_cff->isCidKeyed() != (format == ProgramFormat::CidFontType0C)) return std::nullopt;
    // harfbuzz reads sfnt files only, so bare CFF gets an OpenType wrapper while m_bytes keeps the
    // stored form.
    p.m_sfnt = std::make_unique<std::string>(CffFont::wrapAsOpenType(p.m_bytes, p.m_cff->glyphCount()));
  } else {
    // A collection or anything else that is not a single sfnt is not for us.
    if (p.m_bytes.size() < 12) return std::nullopt;
    const uint32_t version = be32(p.m_bytes, 0);
    if (version != 0x00010000 && version != 0x4F54544F /* OTTO */ && version != 0x74727565)
      return std::nullopt;
    p.m_sfnt = std::make_unique<std::string>(p.m_bytes);
  }
  // The blob points into m_sfnt without copying. That string is on the heap so that moving the
  // FontProgram leaves its address unchanged; it must not be modified while the face lives.
  hb_blob_t* blob =
      hb_blob_create(p.m_sfnt->data(), unsigned(p.m_sfnt->size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  p.m_face.reset(hb_face_create(blob, 0));
  // The face holds its own reference to the blob.
  hb_blob_destroy(blob);
  p.m_glyphCount = hb_face_get_glyph_count(p.m_face.get());
  // harfbuzz returns an empty face instead of failing on data it cannot read, so zero glyphs is
  // the sign of failure.
  if (p.m_glyphCount == 0) return std::nullopt;
  p.m_font.reset(hb_font_create(p.m_face.get()));
  if (!p.m_cff) {
    p.m_hasGlyf = !sfntTable(p.m_face.get(), "glyf").empty();
    const std::string cffTable = sfntTable(p.m_face.get(), "CFF ");
    if (!cffTable.empty()) {
      p.m_cff = CffFont::parse(cffTable);
      if (!p.m_cff) return std::nullopt;
    }
    // Exactly one outline kind is required: the two flags are equal when both or neither are
    // present.
    if (p.m_hasGlyf == bool(p.m_cff)) return std::nullopt;  // CFF2, bitmap-only or both
    p.m_cmapUnderstood = p.readCmaps();
  }
  return p;
}

bool FontProgram::readCmaps() {
  const std::string t = sfntTable(m_face.get(), "cmap");
  // Without a cmap there is nothing to misread, so this counts as understood and the maps stay
  // empty.
  if (t.empty()) return true;
  const uint32_t count = be16(t, 2);
  bool ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t rec = 4 + 8 * size_t(i);
    if (rec + 8 > t.size()) return false;
    const uint32_t platform = be16(t, rec), encoding = be16(t, rec + 2);
    const size_t off = be32(t, rec + 4);
    if (platform == 3 && encoding == 0) {
      // An unreadable subtable clears ok but the loop goes on, so the others still fill their
      // maps. emplace keeps the first glyph when a code occurs twice.
      ok &= readSubtable(t, off, m_glyphCount, [&](uint32_t c, uint32_t g) { m_symbol.emplace(c, g); });
    } else if (platform == 1 && encoding == 0) {
      ok &= readSubtable(t, off, m_glyphCount, [&](uint32_t c, uint32_t g) { m_mac.emplace(c, g); });
    } else if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
      if (platform == 0 && encoding == 5) continue;  // variation sequences select no base glyph
      // The multimap keeps every pair, so Unicode subtables that disagree about a character all
      // leave their glyph.
      ok &= readSubtable(t, off, m_glyphCount, [&](uint32_t c, uint32_t g) { m_unicode.emplace(c, g); });
    }
  }
  return ok;
}

std::optional<uint32_t> FontProgram::symbolGlyph(uint32_t code) const {
  if (auto it = m_symbol.find(code); it != m_symbol.end()) return it->second;
  return std::nullopt;
}

std::optional<uint32_t> FontProgram::macGlyph(uint32_t code) const {
  if (auto it = m_mac.find(code); it != m_mac.end()) return it->second;
  return std::nullopt;
}

// May list the same glyph more than once when several subtables agree on it.
std::vector<uint32_t> FontProgram::unicodeGlyphs(uint32_t unicode) const {
  std::vector<uint32_t> out;
  auto [b, e] = m_unicode.equal_range(unicode);
  for (auto it = b; it != e; ++it) out.push_back(it->second);
  return out;
}

// Scans the whole map, so the result is in ascending order and can repeat a value that has several
// matching entries.
std::vector<uint32_t> FontProgram::unicodesOf(const std::set<uint32_t>& glyphs) const {
  std::vector<uint32_t> out;
  for (const auto& [unicode, glyph] : m_unicode)
    if (glyphs.count(glyph)) out.push_back(unicode);
  return out;
}

std::optional<uint32_t> FontProgram::glyphForName(const std::string& name) const {
  if (m_cff) return m_cff->glyphForName(name);
  hb_codepoint_t glyph = 0;
  if (hb_font_get_glyph_from_name(m_font.get(), name.data(), int(name.size()), &glyph) &&
      glyph < m_glyphCount)
    return glyph;
  return std::nullopt;
}

std::string FontProgram::glyphFingerprint(uint32_t glyph) const {
  OutlineRecorder recorder;
  hb_font_get_glyph_shape(m_font.get(), glyph, outlineFuncs(), &recorder);
  // The advance joins the text only for programs without CFF outlines; with CFF the fingerprint is
  // the outline alone.
  if (!m_cff) recorder.add('A', {float(hb_font_get_glyph_h_advance(m_font.get(), glyph))});
  return recorder.text;
}

}  // namespace pdfopt
