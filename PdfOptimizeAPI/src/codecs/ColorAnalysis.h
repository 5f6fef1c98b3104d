// Measurements that decide whether an image may be stored in a smaller colour model: neutral
// pixels, few colours, pure black and white.
#pragma once

#include "codecs/Bytes.h"
#include "codecs/PixelImage.h"

namespace pdfopt::color {

// Whether every pixel is neutral within `tolerance`: Gray always; RGB when its channels differ
// by at most the tolerance; CMYK when cyan, magenta and yellow stay at or below it (black ink
// only); Indexed when every palette entry is neutral that way. Lab (neutrality depends on its
// range) and invalid images: false.
bool isAllGray(const PixelImage& image, int tolerance = 0);

struct ColorCount {
  int colors = 0;         // distinct pixel values counted, at most limit + 1
  bool exceeded = false;  // more than `limit`
  Bytes palette;          // the distinct values in ascending order (components bytes each), when not exceeded
};

// Counts the distinct pixel values (all of a pixel's samples together), stopping once more than
// `limit` (1..65536) were seen. An invalid image or limit counts as exceeded.
ColorCount countColors(const PixelImage& image, int limit);

// The image as indexes into `palette` (as countColors returns it: components bytes per entry,
// at most 256 entries): model Indexed, paletteBase the image's model, the ICC profile kept. Fails
// when a pixel is not in the palette.
Result<PixelImage> indexColors(const PixelImage& image, const Bytes& palette);

// Whether a gray image holds only black and white: every sample at most `tolerance` or at least
// 255 - tolerance. False for other models.
bool isBlackAndWhite(const PixelImage& gray, int tolerance = 0);

}  // namespace pdfopt::color
