// What glyph selection needs from a bare CFF font program: glyph count, names, CIDs, encoding.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdfopt {

class CffFont {
 public:
  // Parses the first font of a CFF table; nullopt when the data is not a CFF font we read.
  static std::optional<CffFont> parse(std::string_view data);

  uint32_t glyphCount() const { return m_glyphCount; }
  bool isCidKeyed() const { return m_cidKeyed; }
  // False when the charset is one of the predefined expert charsets, whose names we do not
  // carry; name and CID lookups then are not understood.
  bool charsetKnown() const { return m_charsetKnown; }
  // False when the built-in encoding is the predefined expert encoding.
  bool encodingKnown() const { return m_encodingKnown; }

  std::optional<uint32_t> glyphForName(const std::string& name) const;
  std::optional<uint32_t> glyphForCid(uint32_t cid) const;
  // The glyph the font's built-in encoding gives a code; nullopt for codes it leaves undefined.
  std::optional<uint32_t> glyphForCode(uint8_t code) const;

  // Wraps the CFF data into an OpenType font with the few tables harfbuzz needs to open and
  // subset it.
  static std::string wrapAsOpenType(std::string_view cff, uint32_t glyphCount);

 private:
  std::string nameForSid(uint32_t sid) const;

  uint32_t m_glyphCount = 0;
  bool m_cidKeyed = false;
  bool m_charsetKnown = true;
  bool m_encodingKnown = true;
  std::vector<std::string> m_strings;  // the String INDEX
  std::vector<uint32_t> m_charset;     // glyph -> SID (or CID for CID-keyed fonts)
  std::map<std::string, uint32_t> m_nameToGlyph;
  std::map<uint32_t, uint32_t> m_cidToGlyph;
  std::map<uint8_t, uint32_t> m_codeToGlyph;
};

}  // namespace pdfopt
