// The decoded raster types the codecs produce and consume: an 8-bit interleaved PixelImage and a
// 1-bit packed BitImage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pdfopt {

enum class PixelModel { Gray, Rgb, Cmyk, Lab, Indexed };

// A decoded raster: rows top to bottom, samples interleaved, 8 bits per sample (16-bit input is
// reduced to its high byte; 1, 2 and 4-bit input is expanded to 0..255 for gray/colour models,
// while Indexed keeps palette indexes).
struct PixelImage {
  int width = 0;
  int height = 0;
  PixelModel model = PixelModel::Gray;
  int components = 1;            // samples per pixel: 1, 3 or 4
  std::vector<uint8_t> samples;  // width * height * components
  std::vector<uint8_t> palette;  // Indexed: base colour samples (base components each)
  PixelModel paletteBase = PixelModel::Rgb;
  std::vector<uint8_t> iccProfile;  // ICC profile of an ICCBased space, when any

  size_t rowBytes() const { return static_cast<size_t>(width) * components; }
  bool valid() const {
    return width > 0 && height > 0 && samples.size() == rowBytes() * static_cast<size_t>(height);
  }
};

// Samples per pixel of a model (Indexed: one index).
constexpr int componentsOf(PixelModel model) {
  switch (model) {
    case PixelModel::Gray:
    case PixelModel::Indexed:
      return 1;
    case PixelModel::Rgb:
    case PixelModel::Lab:
      return 3;
    case PixelModel::Cmyk:
      return 4;
  }
  return 1;
}

// A 1-bit raster: rows top to bottom, each padded to whole bytes, most significant bit first.
// Bits mean what the PDF filters deliver: with the default /Decode [0 1] of DeviceGray, a 0 bit is
// black and a 1 bit is white.
struct BitImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bits;  // rowBytes() * height

  size_t rowBytes() const { return (static_cast<size_t>(width) + 7) / 8; }
  bool valid() const {
    return width > 0 && height > 0 && bits.size() == rowBytes() * static_cast<size_t>(height);
  }
  bool bit(int x, int y) const {
    return (bits[static_cast<size_t>(y) * rowBytes() + static_cast<size_t>(x) / 8] >> (7 - x % 8)) & 1;
  }
};

}  // namespace pdfopt
