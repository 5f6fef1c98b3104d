// A small PNG writer for extracted images.
#pragma once

#include "codecs/Bytes.h"
#include "codecs/PixelImage.h"

namespace pdfopt {

// An 8-bit PNG file of a Gray or Rgb image, with an alpha channel when `alpha` holds
// width * height opacity samples (gray + alpha or RGBA); rows PNG-filtered by the adaptive
// choice and compressed at zlib level 9. Other models (convert them first), an invalid image or
// an alpha plane of the wrong size fail.
Result<Bytes> writePng(const PixelImage& image, ByteView alpha = {});

}  // namespace pdfopt
