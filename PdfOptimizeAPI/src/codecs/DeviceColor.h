// Conversions between the device colour models by the simple formulas readers apply to device
// spaces (no colour management).
#pragma once

#include "codecs/Bytes.h"
#include "codecs/PixelImage.h"

namespace pdfopt::color {

// CMYK to RGB by ink multiplication: R = (255 - C) * (255 - K) / 255, likewise G and B.
Result<PixelImage> cmykToRgb(const PixelImage& cmyk);

// RGB to CMYK with full gray component replacement, the inverse of cmykToRgb: K = 255 - max(R,
// G, B), C = (255 - R - K) * 255 / (255 - K), likewise M and Y.
Result<PixelImage> rgbToCmyk(const PixelImage& rgb);

// RGB to gray by luma weights (0.30, 0.59, 0.11 in 1/256 steps); a gray pixel keeps its value.
Result<PixelImage> rgbToGray(const PixelImage& rgb);

// Gray to RGB (the value three times) and to CMYK (K = 255 - gray).
Result<PixelImage> grayToRgb(const PixelImage& gray);
Result<PixelImage> grayToCmyk(const PixelImage& gray);

}  // namespace pdfopt::color
