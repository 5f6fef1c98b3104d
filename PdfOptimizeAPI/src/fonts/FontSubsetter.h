// Cutting a font program down to a set of glyphs with harfbuzz, keeping every glyph id.
#pragma once

#include "fonts/FontProgram.h"

#include <optional>
#include <set>
#include <string>

namespace pdfopt {

enum class CmapUse {
  Selects,  // simple fonts: readers pick glyphs through cmap and post, which stay whole
  Cut,      // simple fonts: cmap and post cut to the kept glyphs' characters and names
  Unused    // CIDFonts: glyphs are picked by CID, the tables may be cut like the rest
};

// The subset program in the format it is stored in (bare CFF stays bare CFF); nullopt when
// harfbuzz fails.
std::optional<std::string> subsetProgram(const FontProgram& program, const std::set<uint32_t>& glyphs,
                                         CmapUse cmapUse);

// The bare CFF table of a CFF-flavoured OpenType program.
std::optional<std::string> bareCff(const FontProgram& program);

}  // namespace pdfopt
