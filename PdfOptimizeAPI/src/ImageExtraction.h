// Writing the document's images as files.
#pragma once

#include "content/ImageUses.h"

#include <string>

class QPDF;

namespace pdfopt {

// Writes every image that is drawn (masks aside) once into dir, as <base>-<page>-<n>.<ext>: page
// of first use, n counting that page's images from 1. JPEG data is written as stored (jpg), so
// are JPEG 2000 (jp2) and CCITT data (tif, in a TIFF container); everything else (JBIG2
// included) is decoded and written as png (gray or RGB; CMYK, Lab and palettes converted to RGB). An existing
// file is never overwritten: " 2", " 3" ... is added to the name instead. Images that cannot be decoded are
// skipped. Returns the number of files written.
int extractImages(QPDF& pdf, const ImageUseMap& uses, const std::string& baseName, const std::string& dir);

}  // namespace pdfopt
