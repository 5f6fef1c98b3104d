// Which glyphs of its program a font dictionary can draw for the codes it shows.
#pragma once

#include "fonts/CodeMap.h"
#include "fonts/FontProgram.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <optional>
#include <set>

namespace pdfopt {

// The glyphs each code may select. Readers differ in how they pick a glyph (the cmap
// subtables, glyph names, the post table, the CFF charset or built-in encoding), so each set
// holds what any of these ways selects; keeping all of them keeps every reader's rendering.
// Glyph 0 is always included. nullopt when the font is not understood (an unknown glyph name
// a reader could map through Unicode, a predefined CMap, damaged tables...).
using GlyphChoices = std::map<CharCode, std::set<uint32_t>>;
std::optional<GlyphChoices> glyphChoices(QPDFObjectHandle font, const FontProgram& program,
                                         const std::set<CharCode>& codes);

// The glyph name each code of a simple font's /Encoding gives, where it gives one.
struct SimpleEncoding {
  std::array<std::optional<std::string>, 256> names;
  std::array<bool, 256> fromDifferences{};
  bool hasBase = false;
};
std::optional<SimpleEncoding> simpleEncoding(QPDFObjectHandle font);

}  // namespace pdfopt
