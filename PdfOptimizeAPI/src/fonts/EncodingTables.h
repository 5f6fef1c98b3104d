// Standard PDF encodings, glyph names with their Unicode values, and the CFF standard strings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pdfopt::encodings {

struct NameUnicode {
  const char* name;
  uint32_t unicode;
};

// Code -> glyph name; nullptr where the encoding leaves a code undefined.
extern const std::array<const char*, 256> kStandard;
extern const std::array<const char*, 256> kWinAnsi;
extern const std::array<const char*, 256> kMacRoman;    // the PDF MacRomanEncoding
extern const std::array<const char*, 256> kMacOsRoman;  // the Mac OS Roman of (1,0) cmaps
extern const std::vector<NameUnicode> kNameUnicodes;
// Glyphs every reader's copy of the Latin standard fonts has.
extern const std::vector<const char*> kStandardLatinNames;
extern const std::array<const char*, 391> kCffStandardStrings;

// The Unicode value of a glyph name: the names of the tables above, and uniXXXX / uXXXX[XX].
std::optional<uint32_t> unicodeForName(const std::string& name);
// The Mac OS Roman code of a glyph name, for (1,0) cmaps.
std::optional<uint8_t> macOsRomanCode(const std::string& name);
bool isStandardLatinName(const std::string& name);

}  // namespace pdfopt::encodings
