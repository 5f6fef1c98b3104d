// Conversion of the colours content streams set, for the colour conversion option.
#pragma once

#include "Options.h"
#include "common/Result.h"

class QPDF;

namespace pdfopt {

// Converts the colours set in content streams (pages, forms, patterns, appearances) to the
// target of options.colorConversion; does nothing for Keep.
Result<void> convertContentColors(QPDF& pdf, const Options& options);

}  // namespace pdfopt
