// Device colour formulas, pixel by pixel.
#include "codecs/DeviceColor.h"

#include <algorithm>

namespace pdfopt::color {

namespace {

// Applies `convert` (from `in` samples to `out` samples per pixel) to an image of `from`.
template <typename Convert>
Result<PixelImage> mapPixels(const PixelImage& image, PixelModel from, PixelModel to, Convert convert) {
  // The converters read a fixed number of samples per pixel without checking, so the model and
  // component count must both match before any pointer moves.
  if (!image.valid() || image.model != from || image.components != componentsOf(from))
    return Result<PixelImage>::failure("image does not have the expected colour model");
  PixelImage out;
  out.width = image.width;
  out.height = image.height;
  out.model = to;
  out.components = componentsOf(to);
  out.samples.resize(out.rowBytes() * static_cast<size_t>(out.height));
  const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  const uint8_t* src = image.samples.data();
  uint8_t* dst = out.samples.data();
  for (size_t i = 0; i < pixels; ++i, src += image.components, dst += out.components) convert(src, dst);
  return Result<PixelImage>::success(std::move(out));
}

// Rounds to the nearest integer: 127 gives 0 and 128 gives 1. The largest product used here, 255 *
// 255, gives 255.
inline uint8_t div255(unsigned v) {
  return static_cast<uint8_t>((v + 127) / 255);
}

}  // namespace

Result<PixelImage> cmykToRgb(const PixelImage& cmyk) {
  return mapPixels(cmyk, PixelModel::Cmyk, PixelModel::Rgb, [](const uint8_t* s, uint8_t* d) {
    // The light that black ink lets through scales each channel: with K 155 it is 100, so C 0
    // gives R 100.
    const unsigned white = 255u - s[3];
    for (int c = 0; c < 3; ++c) d[c] = div255((255u - s[c]) * white);
  });
}

Result<PixelImage> rgbToCmyk(const PixelImage& rgb) {
  return mapPixels(rgb, PixelModel::Rgb, PixelModel::Cmyk, [](const uint8_t* s, uint8_t* d) {
    // The brightest channel sets K, and the inks are measured relative to it. RGB 200, 100, 0
    // gives K 55, C 0, M 128 and Y 255. Pure black has top 0, which would divide by zero, so its
    // inks are set to 0 and K alone carries it.
    const unsigned top = std::max({s[0], s[1], s[2]});
    d[3] = static_cast<uint8_t>(255 - top);
    for (int c = 0; c < 3; ++c)
      d[c] = top == 0 ? 0 : static_cast<uint8_t>(((top - s[c]) * 255u + top / 2) / top);
  });
}

Result<PixelImage> rgbToGray(const PixelImage& rgb) {
  return mapPixels(rgb, PixelModel::Rgb, PixelModel::Gray, [](const uint8_t* s, uint8_t* d) {
    // The weights add up to 256, so equal channels v give (256 * v + 128) >> 8, which is v again;
    // the 128 rounds to nearest.
    d[0] = static_cast<uint8_t>((77u * s[0] + 150u * s[1] + 29u * s[2] + 128u) >> 8);
  });
}

Result<PixelImage> grayToRgb(const PixelImage& gray) {
  return mapPixels(gray, PixelModel::Gray, PixelModel::Rgb,
                   [](const uint8_t* s, uint8_t* d) { d[0] = d[1] = d[2] = s[0]; });
}

Result<PixelImage> grayToCmyk(const PixelImage& gray) {
  return mapPixels(gray, PixelModel::Gray, PixelModel::Cmyk, [](const uint8_t* s, uint8_t* d) {
    d[0] = d[1] = d[2] = 0;
    d[3] = static_cast<uint8_t>(255 - s[0]);
  });
}

}  // namespace pdfopt::color
