// Synthetic rasters the codec tests share: smooth photo-like scenes, line art and random bytes.
#pragma once

#include "codecs/Bytes.h"
#include "codecs/PixelImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace pdfopt::test {

// Smooth gradients with soft blobs and a little noise: compresses like a photograph.
inline PixelImage photoImage(int width, int height, PixelModel model, uint32_t seed = 1) {
  PixelImage image;
  image.width = width;
  image.height = height;
  image.model = model;
  image.components = componentsOf(model);
  image.samples.resize(image.rowBytes() * static_cast<size_t>(height));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-3, 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < image.components; ++c) {
        const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
        double v = 128 + 90 * std::sin(6.0 * fx + 2.0 * c) * std::cos(4.0 * fy - c) +
                   30 * std::sin(25.0 * fx * fy + c);
        v += noise(rng);
        image.samples[(static_cast<size_t>(y) * width + x) * image.components + c] =
            static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
  }
  return image;
}

// Random bytes, for the decoders' malformed-input tests.
inline Bytes randomBytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

// A bitonal page-like pattern: text-like strokes, boxes and runs of every length up to the width.
inline BitImage scanImage(int width, int height, uint32_t seed = 7) {
  BitImage image;
  image.width = width;
  image.height = height;
  image.bits.assign(image.rowBytes() * static_cast<size_t>(height), 0xFF);  // white
  std::mt19937 rng(seed);
  auto black = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    image.bits[static_cast<size_t>(y) * image.rowBytes() + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  };
  for (int y = 0; y < height; ++y) {
    if (y % 17 < 9) {  // text lines of random strokes
      for (int x = 4; x < width - 4;) {
        const int run = 1 + static_cast<int>(rng() % 6), gap = 1 + static_cast<int>(rng() % 9);
        if (rng() % 3)
          for (int i = 0; i < run; ++i) black(x + i, y);
        x += run + gap;
      }
    } else if (y % 17 == 12) {  // one long black run that grows each time, up to the full width
      const int length = (y * 37) % (width + 1);
      for (int x = 0; x < length; ++x) black(x, y);
    }
  }
  return image;
}

}  // namespace pdfopt::test
