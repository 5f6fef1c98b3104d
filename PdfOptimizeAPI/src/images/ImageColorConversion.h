// Conversion of image pixels to DeviceGray, DeviceRGB or DeviceCMYK: ICC-based spaces through
// lcms2, device spaces with the formulas PDF readers use for them.
#pragma once

#include "Options.h"
#include "codecs/PixelImage.h"
#include "images/ImageDescription.h"

#include <optional>
#include <vector>

namespace pdfopt {

// Whether an image in `space` has to change for the target. Gray images stay gray for the RGB
// and CMYK targets (gray is neutral on every device); Separation and DeviceN tints are never
// converted.
bool conversionApplies(const ColorSpaceInfo& space, ColorConversion target);

// Converts pixels whose unit-range samples already have /Decode applied (Lab samples are mapped
// through `decode`, or its default) to the target. An Indexed image keeps its indexes and gets a
// converted palette (paletteBase the target model). Safe on worker threads.
std::optional<PixelImage> convertImageColors(const PixelImage& image, const ColorSpaceInfo& space,
                                             const std::vector<double>& decode, ColorConversion target);

}  // namespace pdfopt
