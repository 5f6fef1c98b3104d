// Lossless JBIG2 encoding of bitonal images for the JBIG2Decode filter: one generic region,
// arithmetic coded with the 16-pixel template and typical prediction.
#pragma once

#include "codecs/Bytes.h"
#include "codecs/PixelImage.h"

namespace pdfopt {

// Encodes `image` (the PDF convention: 0 bits are black) as an embedded JBIG2 stream: a page
// information segment and an immediate generic region covering the page, no globals, no file
// header and no end-of-page segment, as a PDF image stream holds them. The stream decodes to the
// same bits with JBIG2Decode, so the image dictionary keeps its colour space, /Decode and
// /ImageMask. Fails only on an invalid image.
Result<Bytes> encodeJbig2Generic(const BitImage& image);

}  // namespace pdfopt
