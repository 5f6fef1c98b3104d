// Lookups over the generated encoding tables.
#include "fonts/EncodingTables.h"

#include <unordered_map>
#include <unordered_set>

namespace pdfopt::encodings {

namespace {

// Turns glyph names into Unicode values or Mac OS Roman codes and tests them against the standard
// Latin names. Each lookup builds its hash table on the first call and keeps it. Names absent from
// the Unicode table may still spell their value in hex, which parseHex reads from position from, a
// position the callers keep within the string.
std::optional<uint32_t> parseHex(const std::string& s, size_t from, size_t minDigits, size_t maxDigits) {
  const size_t digits = s.size() - from;
  if (digits < minDigits || digits > maxDigits) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = from; i < s.size(); ++i) {
    const char c = s[i];
    value <<= 4;
    if (c >= '0' && c <= '9')
      value |= uint32_t(c - '0');
    else if (c >= 'A' && c <= 'F')
      value |= uint32_t(c - 'A' + 10);
    else
      return std::nullopt;  // the glyph-list forms use upper-case hex only
  }
  // Surrogates and values above the Unicode limit are not characters.
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<uint32_t> unicodeForName(const std::string& name) {
  static const std::unordered_map<std::string, uint32_t> table = [] {
    std::unordered_map<std::string, uint32_t> m;
    for (const auto& e : kNameUnicodes) m.emplace(e.name, e.unicode);
    return m;
  }();
  if (auto it = table.find(name); it != table.end()) return it->second;
  // uni0041 gives 0x41.
  if (name.size() == 7 && name.compare(0, 3, "uni") == 0) return parseHex(name, 3, 4, 4);
  // u1F600 gives 0x1F600. Ordinary words starting with u fail in parseHex at their first non-hex
  // letter.
  if (name.size() >= 5 && name[0] == 'u') return parseHex(name, 1, 4, 6);
  return std::nullopt;
}

std::optional<uint8_t> macOsRomanCode(const std::string& name) {
  static const std::unordered_map<std::string, uint8_t> table = [] {
    std::unordered_map<std::string, uint8_t> m;
    // A name found at two codes keeps the lower one.
    for (int c = 0; c < 256; ++c)
      if (kMacOsRoman[c]) m.emplace(kMacOsRoman[c], uint8_t(c));
    return m;
  }();
  if (auto it = table.find(name); it != table.end()) return it->second;
  return std::nullopt;
}

bool isStandardLatinName(const std::string& name) {
  static const std::unordered_set<std::string> set(kStandardLatinNames.begin(), kStandardLatinNames.end());
  return set.count(name) != 0;
}

}  // namespace pdfopt::encodings
