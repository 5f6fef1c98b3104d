// An embedded font program opened for glyph selection, subsetting and outline comparison.
#pragma once

#include "fonts/CffFont.h"

#include <hb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pdfopt {

// How the program is stored in the PDF.
enum class ProgramFormat {
  TrueType,      // FontFile2
  OpenType,      // FontFile3 /OpenType (glyf or CFF outlines)
  Type1C,        // FontFile3 /Type1C: bare CFF of a simple font
  CidFontType0C  // FontFile3 /CIDFontType0C: bare CID-keyed CFF
};

class FontProgram {
 public:
  // Opens decoded program bytes; nullopt when harfbuzz or our readers cannot make sense of
  // them (font collections, CFF2, damaged tables).
  static std::optional<FontProgram> open(std::string bytes, ProgramFormat format);

  FontProgram(FontProgram&&) = default;
  FontProgram& operator=(FontProgram&&) = default;

  ProgramFormat format() const { return m_format; }
  const std::string& bytes() const { return m_bytes; }
  bool hasGlyf() const { return m_hasGlyf; }
  const CffFont* cff() const { return m_cff ? &*m_cff : nullptr; }
  uint32_t glyphCount() const { return m_glyphCount; }
  hb_face_t* face() const { return m_face.get(); }

  // cmap subtables: (3,0) symbol, (1,0) Mac Roman, and the Unicode ones merged.
  bool cmapUnderstood() const { return m_cmapUnderstood; }
  std::optional<uint32_t> symbolGlyph(uint32_t code) const;
  std::optional<uint32_t> macGlyph(uint32_t code) const;
  std::vector<uint32_t> unicodeGlyphs(uint32_t unicode) const;
  // The Unicode values the cmap maps to any of the glyphs.
  std::vector<uint32_t> unicodesOf(const std::set<uint32_t>& glyphs) const;
  bool hasSymbolCmap() const { return !m_symbol.empty(); }
  bool hasMacCmap() const { return !m_mac.empty(); }
  bool hasUnicodeCmap() const { return !m_unicode.empty(); }

  // A glyph by PostScript name: the post table, or the CFF charset.
  std::optional<uint32_t> glyphForName(const std::string& name) const;

  // A fingerprint of a glyph's outline and advance; equal fingerprints draw the same.
  std::string glyphFingerprint(uint32_t glyph) const;

 private:
  FontProgram() = default;
  bool readCmaps();

  struct FaceDeleter {
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
  };
  struct FontDeleter {
    void operator()(hb_font_t* f) const { hb_font_destroy(f); }
  };

  ProgramFormat m_format = ProgramFormat::TrueType;
  std::string m_bytes;                  // as stored in the PDF
  std::unique_ptr<std::string> m_sfnt;  // what harfbuzz reads (stable address for its blob)
  std::unique_ptr<hb_face_t, FaceDeleter> m_face;
  std::unique_ptr<hb_font_t, FontDeleter> m_font;
  std::optional<CffFont> m_cff;
  bool m_hasGlyf = false;
  uint32_t m_glyphCount = 0;
  bool m_cmapUnderstood = true;
  std::map<uint32_t, uint32_t> m_symbol;
  std::map<uint32_t, uint32_t> m_mac;
  std::multimap<uint32_t, uint32_t> m_unicode;
};

// The bytes of one table of an OpenType face; empty when it has none.
std::string sfntTable(hb_face_t* face, const char* tag);

// Tables of a TrueType program that PDF readers never consult: layout, kerning, device
// metrics, printer data and the signature (which no longer matches once anything changes).
inline constexpr const char* kReaderUnusedTables[] = {"DSIG", "hdmx", "VDMX", "kern", "LTSH",
                                                      "PCLT", "JSTF", "GDEF", "GSUB", "GPOS"};

// The sfnt rebuilt without the tables above: a fresh table directory, table checksums and
// head.checkSumAdjustment. nullopt when it has none of them or its directory is damaged.
std::optional<std::string> withoutReaderUnusedTables(const std::string& sfnt);

}  // namespace pdfopt
