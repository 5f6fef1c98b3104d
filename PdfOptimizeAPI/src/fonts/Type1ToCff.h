// Conversion of a Type 1 program into a bare CFF font with Type 2 charstrings, and its check.
#pragma once

#include "fonts/Type1Font.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace pdfopt {

// The CFF (Type1C) form of the font with the glyphs named in `keep` plus .notdef and the
// parts of accented glyphs; every glyph when `keep` is null. Names, built-in encoding, font
// matrix and hinting values stay. nullopt when a glyph cannot be converted.
std::optional<std::string> convertType1ToCff(const Type1Font& font,
                                             const std::set<std::string>* keep = nullptr);

// The glyph names convertType1ToCff keeps for `keep`: .notdef, the names present in the font
// and the base and accent glyphs their seac parts name.
std::set<std::string> closedGlyphSet(const Type1Font& font, const std::set<std::string>& keep);

// Whether every glyph of the CFF font draws the outline the Type 1 program draws for the
// same name, accented glyphs included, and the built-in encodings select the same names.
bool cffDrawsLikeType1(const Type1Font& font, std::string_view cff, std::string* why = nullptr);

}  // namespace pdfopt
