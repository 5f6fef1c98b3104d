// What an image XObject's dictionary says about it, in the terms of the image list.
#pragma once

#include "content/ImageUses.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <string>
#include <vector>

namespace pdfopt {

struct ImageFacts {
  std::string kind;                  // bitonal, monochrome, color, other, smask or mask
  int bitsPerComponent = 0;          // 0 when the dictionary gives none (JPEG 2000)
  std::string colorSpace;            // family name without the slash, "" when none
  int components = 0;                // of the colour space; 0 when unknown
  std::vector<std::string> filters;  // without slashes, in order
  bool imageMask = false;
};

// Reads the facts of an image stream; use tells whether it is a soft mask or stencil mask.
ImageFacts imageFacts(QPDFObjectHandle image, const ImageUse& use, QPDF& pdf);

// The family of a colour space (name or array) without the slash, and its component count
// (0 when unknown).
std::string colorSpaceFamily(QPDFObjectHandle space, int* components);

}  // namespace pdfopt
