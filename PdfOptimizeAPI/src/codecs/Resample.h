// Changing the pixel size of decoded images: area averaging for continuous tone, nearest
// neighbour for palette indexes and 1-bit images.
#pragma once

#include "codecs/Bytes.h"
#include "codecs/PixelImage.h"

namespace pdfopt {

// Resizes by an exact box filter: every output pixel is the mean of the source area it covers,
// partly covered source pixels weighted by their share (integer arithmetic, rounded once at the
// end, rows and columns separately). Meant for shrinking; enlarging works too. Indexed images go
// to resizeNearest, as averaging indexes means nothing. Fails on an invalid image or size.
Result<PixelImage> downscaleArea(const PixelImage& image, int width, int height);

// Resizes by taking the source pixel under each output pixel's centre; palette and profile are
// kept.
Result<PixelImage> resizeNearest(const PixelImage& image, int width, int height);
Result<BitImage> resizeNearest(const BitImage& image, int width, int height);

}  // namespace pdfopt
