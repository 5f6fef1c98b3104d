// An embedded Type 1 font program read into its dictionaries and interpreted glyph outlines.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdfopt {

// One drawing step of a glyph outline in absolute character space.
struct OutlineSegment {
  enum Kind { Move, Line, Curve } kind;
  std::array<double, 6> p{};  // Move and Line use the first pair
};

// A stem hint in absolute coordinates: edge and width (negative widths mark ghost stems).
struct StemHint {
  double edge;
  double width;
  bool operator<(const StemHint& o) const { return edge < o.edge || (edge == o.edge && width < o.width); }
  bool operator==(const StemHint& o) const { return edge == o.edge && width == o.width; }
};

// A glyph built from two standard-encoding glyphs (seac), kept as such.
struct AccentedGlyph {
  double adx = 0;  // accent origin relative to the base's origin
  double ady = 0;
  int baseCode = 0;
  int accentCode = 0;
};

struct Type1Glyph {
  double width = 0;
  std::vector<OutlineSegment> outline;  // contours start with Move; closing is implied
  std::vector<StemHint> hstems, vstems;
  std::optional<AccentedGlyph> accented;
};

class Type1Font {
 public:
  // Reads a program as stored in a FontFile stream: clear part and eexec part (binary or hex),
  // also in PFB segments. length1 and length2 are the stream's values (0 when absent).
  static std::optional<Type1Font> parse(std::string_view data, long long length1 = 0, long long length2 = 0);

  const std::string& fontName() const { return m_fontName; }
  // FontInfo strings (version, Notice, FullName, FamilyName, Weight) and numbers.
  const std::map<std::string, std::string>& infoStrings() const { return m_infoStrings; }
  const std::map<std::string, double>& infoNumbers() const { return m_infoNumbers; }
  const std::vector<double>& fontMatrix() const { return m_fontMatrix; }
  const std::vector<double>& fontBBox() const { return m_fontBBox; }
  // Private DICT hinting values by key (BlueValues, StdHW, ForceBold as 0/1 ...).
  const std::map<std::string, std::vector<double>>& privateValues() const { return m_private; }
  bool standardEncoding() const { return m_standardEncoding; }
  // Code -> glyph name of a custom built-in encoding.
  const std::map<int, std::string>& encoding() const { return m_encoding; }
  // Glyph names in program order.
  const std::vector<std::string>& glyphNames() const { return m_glyphOrder; }
  bool hasGlyph(const std::string& name) const { return m_charStrings.count(name) != 0; }

  // Interprets a glyph's charstring (subroutines, flex and hint replacement included);
  // nullopt when it uses something we do not follow.
  std::optional<Type1Glyph> glyph(const std::string& name) const;

 private:
  bool parseClear(std::string_view clear);
  bool parsePrivate(std::string_view text);
  std::string decryptCharString(std::string_view data) const;

  std::string m_fontName;
  std::map<std::string, std::string> m_infoStrings;
  std::map<std::string, double> m_infoNumbers;
  std::vector<double> m_fontMatrix{0.001, 0, 0, 0.001, 0, 0};
  std::vector<double> m_fontBBox;
  std::map<std::string, std::vector<double>> m_private;
  bool m_standardEncoding = true;
  std::map<int, std::string> m_encoding;
  int m_lenIV = 4;
  std::vector<std::string> m_subrs;                  // decrypted
  std::map<std::string, std::string> m_charStrings;  // decrypted
  std::vector<std::string> m_glyphOrder;
};

}  // namespace pdfopt
