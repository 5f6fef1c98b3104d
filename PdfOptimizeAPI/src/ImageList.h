// The image list file: one line per image, in the order images are first drawn.
#pragma once

#include "content/ImageUses.h"

#include <string>

class QPDF;

namespace pdfopt {

// The list's text: ASCII, LF line ends, C-locale numbers; the header
// "page,object,kind,width,height,bpc,dpi,colorspace,filter,bytes", then one line per image
// (soft masks included) that is drawn somewhere, at the page of its first use. Field 7 is the
// effective resolution with one decimal; empty fields are "-", filters are joined with "+".
std::string imageListText(QPDF& pdf, const ImageUseMap& uses);

// Writes imageListText to path (through a temporary file beside it); throws on failure.
void writeImageList(QPDF& pdf, const ImageUseMap& uses, const std::string& path);

// Uses drawn somewhere, ordered by page of first use and then by first drawing.
std::vector<const ImageUse*> usesInDrawingOrder(const ImageUseMap& uses);

}  // namespace pdfopt
