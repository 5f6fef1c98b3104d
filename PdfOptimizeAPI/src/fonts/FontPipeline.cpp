#include "fonts/FontPipeline.h"

namespace pdfopt {

bool optimizeFonts(QPDF&, const Options&, FontPipelineStats*, std::string*) { return true; }

bool convertContentColors(QPDF&, const Options&, std::string*) { return true; }

}  // namespace pdfopt
