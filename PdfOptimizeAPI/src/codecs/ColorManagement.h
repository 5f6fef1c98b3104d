// Colour conversion of decoded images to a device model, through lcms2 where the image carries
// an ICC profile or is Lab.
#pragma once

#include "codecs/Bytes.h"
#include "codecs/PixelImage.h"

namespace pdfopt::color {

enum class ColorTarget { Gray, Rgb, Cmyk };

// The a* and b* ranges of a Lab space (/Range): sample 0 maps to the minimum, 255 to the maximum.
// L* always spans 0..100.
struct LabRange {
  double aMin = -100, aMax = 100, bMin = -100, bMax = 100;
};

// Lab samples to sRGB through lcms2 (relative colorimetric: the reference white becomes white).
Result<PixelImage> labToRgb(const PixelImage& lab, const LabRange& range = {});

// Converts an image to the target device model:
// - with an ICC profile (image.iccProfile, which must describe the image's component count), the
//   pixels go through lcms2 to sRGB (relative colorimetric with black point compensation) and
//   from there by the device formulas to gray or CMYK; lcms2 has no CMYK profile of its own, so
//   the ink formulas of DeviceColor.h stand in for one. A CMYK image aimed at CMYK keeps its
//   samples, as a round trip through RGB would lose its black separation;
// - Lab goes through labToRgb the same way;
// - device images use the DeviceColor.h formulas, and an image already in the target is copied;
// - an Indexed image keeps its indexes and gets its palette converted (paletteBase the target).
// The result carries no ICC profile. Fails on invalid images and on profiles lcms2 cannot use.
Result<PixelImage> convertColors(const PixelImage& image, ColorTarget target, const LabRange& lab = {});

}  // namespace pdfopt::color
