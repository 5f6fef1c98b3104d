// How a font's strings split into character codes, and for composite fonts which CID each is.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pdfopt {

// A character code with its length in bytes (codes <41> and <0041> differ).
struct CharCode {
  uint32_t value = 0;
  uint8_t length = 1;
  auto operator<=>(const CharCode&) const = default;
};

class CodeMap {
 public:
  // One byte per code, as in every simple font.
  static CodeMap singleByte();
  // The /Encoding of a Type0 font: Identity-H/V or an embedded CMap stream (which may use
  // Identity-H/V or another embedded CMap). Other predefined CMaps are not understood.
  static std::optional<CodeMap> forType0(QPDFObjectHandle encoding);

  // Splits a shown string into codes; false when a byte sequence matches no codespace range.
  bool split(const std::string& bytes, std::vector<CharCode>& codes) const;
  // The CID a code selects (composite fonts only); 0 (or the notdef range's CID) when unmapped.
  uint32_t cidFor(CharCode code) const;

 private:
  struct Range {
    uint8_t length;
    uint8_t low[4];
    uint8_t high[4];
  };
  struct CidRange {
    CharCode low;
    CharCode high;
    uint32_t cid;
  };
  bool parse(QPDFObjectHandle stream, int depth);
  void addIdentity();

  std::vector<Range> m_codespace;
  std::vector<CidRange> m_cidRanges;
  std::vector<CidRange> m_notdefRanges;
  std::map<CharCode, uint32_t> m_cidChars;
  bool m_identity = false;  // codes not mapped otherwise are their own CIDs
};

}  // namespace pdfopt
