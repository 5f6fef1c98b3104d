// Font subsetting, merging, removal of standard fonts, bare CFF.
#pragma once

#include "Options.h"
#include "common/Result.h"

#include <string>

class QPDF;

namespace pdfopt {

struct FontPipelineStats {
  int fontsSubset = 0;
  int fontsMerged = 0;
  int fontsRemoved = 0;
  int fontsConverted = 0;
};

// Applies subsetFonts, mergeEmbeddedFonts, removeStandardFonts and convertToCFF. A font is
// changed only when the result renders the same; anything it cannot handle stays as it was. On
// failure the counts are kept as far as they got.
Result<FontPipelineStats> optimizeFonts(QPDF& pdf, const Options& options);

}  // namespace pdfopt
