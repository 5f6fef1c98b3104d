// Code-to-glyph selection for simple TrueType, OpenType and CFF fonts and for CIDFonts.
#include "fonts/FontGlyphs.h"

#include "content/ContentData.h"
#include "content/ContentResources.h"
#include "fonts/EncodingTables.h"
#include "fonts/FontUsage.h"

#include <algorithm>
#include <cctype>

namespace pdfopt {

namespace {

// Works out, for each code a font shows, the set of glyphs that readers might draw for it.
// glyphChoices sends simple fonts to simpleChoices, which takes names from simpleEncoding and
// looks them up in the CFF data, the cmaps or both, and Type0 fonts to compositeChoices, which
// goes through CIDs. Readers differ, so the candidates of several lookup methods are united rather
// than one being picked. Where the set cannot be bounded, the result for the whole font is
// nullopt, not a smaller set.
const std::array<const char*, 256>* namedEncoding(const std::string& name) {
  if (name == "/WinAnsiEncoding") return &encodings::kWinAnsi;
  if (name == "/MacRomanEncoding") return &encodings::kMacRoman;
  if (name == "/StandardEncoding") return &encodings::kStandard;
  return nullptr;
}

// Glyph numbers written into names such as g12, glyph12, cid12 or index12, which some
// readers take as glyph ids; both decimal and hexadecimal readings are kept.
void numericNameGlyphs(const std::string& name, uint32_t glyphCount, std::set<uint32_t>& out) {
  // The name g12 yields glyph 18 from the hexadecimal reading and glyph 12 from the decimal one;
  // g1A yields only 26.
  for (const char* prefix : {"glyph", "index", "cid", "g"}) {
    const size_t n = std::char_traits<char>::length(prefix);
    // At most six digits are read, which keeps std::stoul within range.
    if (name.size() <= n || name.compare(0, n, prefix) != 0 || name.size() - n > 6) continue;
    const std::string digits = name.substr(n);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(uint8_t(c)); }))
      continue;
    const unsigned long hex = std::stoul(digits, nullptr, 16);
    if (hex < glyphCount) out.insert(uint32_t(hex));
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(uint8_t(c)); })) {
      const unsigned long dec = std::stoul(digits);
      if (dec < glyphCount) out.insert(uint32_t(dec));
    }
  }
}

// Candidates through the cmap subtables of an OpenType program.
bool sfntChoices(const FontProgram& p, uint32_t code, const std::vector<std::string>& names,
                 bool firstNameExplicit, std::set<uint32_t>& out) {
  // False tells the caller that the candidates cannot be bounded; out may then be partly filled
  // and must be dropped.
  if (!p.cmapUnderstood()) return false;
  bool found = false;
  auto add = [&](std::optional<uint32_t> g) {
    if (g) {
      out.insert(*g);
      found = true;
    }
  };
  auto addAll = [&](const std::vector<uint32_t>& glyphs) {
    for (uint32_t g : glyphs) add(g);
  };
  // Symbol cmaps may hold codes as they are or shifted into a private range, so code 0x41 is
  // looked up as 0x41, 0xF041, 0xF141 and 0xF241.
  for (uint32_t base : {0u, 0xF000u, 0xF100u, 0xF200u}) add(p.symbolGlyph(base + code));
  add(p.macGlyph(code));
  addAll(p.unicodeGlyphs(code));
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const auto unicode = encodings::unicodeForName(name);
    if (unicode) {
      addAll(p.unicodeGlyphs(*unicode));
    } else if (i == 0 && firstNameExplicit && p.hasUnicodeCmap() && name != ".notdef") {
      return false;  // a reader with a larger glyph list may find this name in the cmap
    }
    if (auto mac = encodings::macOsRomanCode(name)) add(p.macGlyph(*mac));
    add(p.glyphForName(name));
    std::set<uint32_t> numeric;
    numericNameGlyphs(name, p.glyphCount(), numeric);
    addAll(std::vector<uint32_t>(numeric.begin(), numeric.end()));
  }
  // With nothing else to go by, readers take the code as the glyph id.
  if (!found && code < p.glyphCount()) out.insert(code);
  return true;
}

bool cffChoices(const FontProgram& p, uint32_t code, const std::vector<std::string>& names,
                bool firstNameExplicit, std::set<uint32_t>& out) {
  const CffFont& cff = *p.cff();
  if (cff.isCidKeyed()) return false;
  if (!cff.charsetKnown()) return false;
  // Without a readable built-in encoding, only a name set explicitly by the font's dictionary can
  // tell the glyph.
  if (!cff.encodingKnown() && !firstNameExplicit) return false;
  if (auto g = cff.glyphForCode(uint8_t(code))) out.insert(*g);
  // Only the first name can cause a refusal; the others are fallback guesses, and one the font
  // lacks is passed over.
  for (size_t i = 0; i < names.size(); ++i) {
    if (auto g = cff.glyphForName(names[i]))
      out.insert(*g);
    else if (i == 0 && firstNameExplicit && names[i] != ".notdef")
      return false;
  }
  return true;
}

std::optional<GlyphChoices> simpleChoices(QPDFObjectHandle font, const FontProgram& p,
                                          const std::set<CharCode>& codes) {
  const auto encoding = simpleEncoding(font);
  if (!encoding) return std::nullopt;
  const bool sfnt = p.format() == ProgramFormat::TrueType || p.format() == ProgramFormat::OpenType;
  GlyphChoices choices;
  for (const CharCode& code : codes) {
    if (code.length != 1 || code.value > 255) return std::nullopt;
    const uint8_t c = uint8_t(code.value);
    // The encoding's name first, then the names readers fall back on without a base.
    std::vector<std::string> names;
    const bool explicitName = encoding->names[c].has_value();
    if (explicitName) names.push_back(*encoding->names[c]);
    // When the font names no base encoding, readers may assume different ones, so the names from
    // three tables are candidates.
    if (!encoding->hasBase || !explicitName)
      for (const auto* table : {&encodings::kStandard, &encodings::kWinAnsi, &encodings::kMacRoman})
        if ((*table)[c]) names.emplace_back((*table)[c]);
    // Only a name from /Differences has to be found. Base encodings also name glyphs that a font
    // need not contain.
    const bool checkFirst = explicitName && encoding->fromDifferences[c];
    // Glyph 0 is in every set, as it is what gets drawn when a lookup finds nothing.
    std::set<uint32_t> glyphs{0};
    if (p.cff()) {
      if (!cffChoices(p, c, names, checkFirst, glyphs)) return std::nullopt;
      // For an OpenType font with CFF data both ways in are tried. The name check is off here
      // because cffChoices has just made it.
      if (sfnt && !sfntChoices(p, c, names, false, glyphs)) return std::nullopt;
    } else {
      if (!sfntChoices(p, c, names, checkFirst, glyphs)) return std::nullopt;
    }
    choices.emplace(code, std::move(glyphs));
  }
  return choices;
}

std::optional<GlyphChoices> compositeChoices(QPDFObjectHandle font, const FontProgram& p,
                                             const std::set<CharCode>& codes) {
  const auto map = CodeMap::forType0(font.getKey("/Encoding"));
  QPDFObjectHandle cidFont = glyphFont(font);
  if (!map || !cidFont.isDictionary()) return std::nullopt;
  const bool type2 = cidFont.getKey("/Subtype").isNameAndEquals("/CIDFontType2");
  const bool type0 = cidFont.getKey("/Subtype").isNameAndEquals("/CIDFontType0");
  // They are equal only when the subtype is neither of the two.
  if (type2 == type0) return std::nullopt;
  std::string cidToGid;
  bool identity = true;
  if (type2) {
    // The CID leads to a glyph number through /CIDToGIDMap, which is applied here only to programs
    // with TrueType outlines.
    if (!p.hasGlyf()) return std::nullopt;
    QPDFObjectHandle m = cidFont.getKey("/CIDToGIDMap");
    if (m.isStream()) {
      if (!streamData(m, cidToGid)) return std::nullopt;
      identity = false;
    } else if (!m.isNull() && !m.isNameAndEquals("/Identity")) {
      return std::nullopt;
    }
  } else if (!p.cff() || (p.cff()->isCidKeyed() && !p.cff()->charsetKnown())) {
    return std::nullopt;
  }
  GlyphChoices choices;
  for (const CharCode& code : codes) {
    const uint32_t cid = map->cidFor(code);
    std::set<uint32_t> glyphs{0};
    if (type2) {
      uint32_t gid = cid;
      if (!identity) {
        // The map holds two bytes per CID, high byte first: CID 5 is at bytes 10 and 11. CIDs
        // beyond its end get glyph 0.
        const size_t at = 2 * size_t(cid);
        gid =
            at + 1 < cidToGid.size() ? (uint32_t(uint8_t(cidToGid[at])) << 8) | uint8_t(cidToGid[at + 1]) : 0;
      }
      // A glyph number the program does not have is left out, so the set stays at glyph 0.
      if (gid < p.glyphCount()) glyphs.insert(gid);
    } else {
      if (p.cff()->isCidKeyed())
        if (auto g = p.cff()->glyphForCid(cid)) glyphs.insert(*g);
      // Readers that ignore the charset use the CID as the glyph id.
      if (cid < p.glyphCount()) glyphs.insert(cid);
    }
    choices.emplace(code, std::move(glyphs));
  }
  return choices;
}

}  // namespace

// Fills in the base encoding first and lays /Differences over it, so the differences win. An
// /Encoding that is a name is itself the base. With no /Encoding the result is empty and hasBase
// is false, which is not a failure.
std::optional<SimpleEncoding> simpleEncoding(QPDFObjectHandle font) {
  SimpleEncoding out;
  QPDFObjectHandle enc = font.getKey("/Encoding");
  QPDFObjectHandle differences = QPDFObjectHandle::newNull();
  QPDFObjectHandle base = enc;
  if (enc.isDictionary()) {
    base = enc.getKey("/BaseEncoding");
    differences = enc.getKey("/Differences");
  }
  if (base.isName()) {
    const auto* table = namedEncoding(base.getName());
    if (!table) return std::nullopt;  // MacExpertEncoding and unknown names
    out.hasBase = true;
    for (int c = 0; c < 256; ++c)
      if ((*table)[c]) out.names[c] = (*table)[c];
  } else if (!base.isNull()) {
    return std::nullopt;
  }
  if (differences.isArray()) {
    // A number sets the code and each name after it takes the next one: [65 /A /B 97 /a] names 65,
    // 66 and 97. Starting at -1 refuses a name that comes before the first number.
    int code = -1;
    for (auto& item : differences.aitems()) {
      if (item.isInteger()) {
        code = item.getIntValueAsInt();
      } else if (item.isName() && code >= 0 && code < 256) {
        // The slash is dropped because the encoding tables hold bare names.
        out.names[code] = item.getName().substr(1);
        out.fromDifferences[code] = true;
        ++code;
      } else {
        return std::nullopt;
      }
    }
  } else if (!differences.isNull()) {
    return std::nullopt;
  }
  return out;
}

// Chooses the path by /Subtype. Type 3 and other kinds give nullopt, as does a font without a
// /Subtype name.
std::optional<GlyphChoices> glyphChoices(QPDFObjectHandle font, const FontProgram& program,
                                         const std::set<CharCode>& codes) {
  const std::string subtype =
      font.getKey("/Subtype").isName() ? font.getKey("/Subtype").getName() : std::string();
  if (subtype == "/Type0") return compositeChoices(font, program, codes);
  if (subtype == "/TrueType" || subtype == "/Type1") return simpleChoices(font, program, codes);
  return std::nullopt;
}

}  // namespace pdfopt
