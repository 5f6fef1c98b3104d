// A decoded raster: rows top to bottom, samples interleaved, 8 bits per sample (16-bit input is
// reduced to its high byte; 1, 2 and 4-bit input is expanded to 0..255 for gray/colour models,
// while Indexed keeps palette indexes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdfopt {

enum class PixelModel { Gray, Rgb, Cmyk, Lab, Indexed };

struct PixelImage {
  int width = 0;
  int height = 0;
  PixelModel model = PixelModel::Gray;
  int components = 1;                 // samples per pixel: 1, 3 or 4
  std::vector<uint8_t> samples;       // width * height * components
  std::vector<uint8_t> palette;       // Indexed: base colour samples (base components each)
  PixelModel paletteBase = PixelModel::Rgb;
  std::vector<uint8_t> iccProfile;    // ICC profile of an ICCBased space, when any

  size_t rowBytes() const { return static_cast<size_t>(width) * components; }
  bool valid() const {
    return width > 0 && height > 0 && samples.size() == rowBytes() * static_cast<size_t>(height);
  }
};

}  // namespace pdfopt
