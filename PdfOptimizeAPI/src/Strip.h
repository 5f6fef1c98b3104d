// Removal of the document parts the strip mask names.
#pragma once

#include <cstdint>

class QPDF;

namespace pdfopt {

// Applies every bit of mask (see StripBits in Options.h). Flattening uses each annotation's
// normal appearance; annotations without one are kept. Runs on the job's thread.
void applyStrip(QPDF& pdf, uint32_t mask);

}  // namespace pdfopt
