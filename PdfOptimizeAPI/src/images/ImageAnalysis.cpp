// Measurements that steer the image encoders.
#include "images/ImageAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

namespace pdfopt {

namespace {

uint32_t pixelKey(const uint8_t* p, int components) {
  uint32_t key = 0;
  for (int c = 0; c < components; ++c) key = (key << 8) | p[c];
  return key;
}

// Luminance of one pixel of any 8-bit model; palette images are looked up.
int luma(const PixelImage& image, size_t pixel) {
  const uint8_t* p = image.samples.data() + pixel * image.components;
  PixelModel model = image.model;
  if (model == PixelModel::Indexed) {
    int baseComps =
        image.paletteBase == PixelModel::Gray ? 1 : (image.paletteBase == PixelModel::Cmyk ? 4 : 3);
    size_t at = static_cast<size_t>(p[0]) * baseComps;
    if (at + baseComps > image.palette.size()) return 0;
    p = image.palette.data() + at;
    model = image.paletteBase;
  }
  switch (model) {
    case PixelModel::Gray:
      return p[0];
    case PixelModel::Rgb:
      return (p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8;
    case PixelModel::Cmyk:
      return std::max(0, 255 - std::min(255, (p[0] * 77 + p[1] * 150 + p[2] * 29) / 256 + p[3]));
    case PixelModel::Lab:
      return p[0];
    case PixelModel::Indexed:
      break;
  }
  return 0;
}

}  // namespace

bool isAllGray(const PixelImage& rgb, int tolerance) {
  if (rgb.components != 3) return false;
  const uint8_t* p = rgb.samples.data();
  const size_t n = rgb.samples.size();
  for (size_t i = 0; i + 2 < n; i += 3) {
    int r = p[i], g = p[i + 1], b = p[i + 2];
    if (std::abs(r - g) > tolerance || std::abs(g - b) > tolerance || std::abs(r - b) > tolerance)
      return false;
  }
  return true;
}

PixelImage grayFromRgb(const PixelImage& rgb) {
  PixelImage out;
  out.width = rgb.width;
  out.height = rgb.height;
  out.model = PixelModel::Gray;
  out.components = 1;
  const size_t pixels = static_cast<size_t>(rgb.width) * rgb.height;
  out.samples.resize(pixels);
  const uint8_t* p = rgb.samples.data();
  for (size_t i = 0; i < pixels; ++i, p += 3)
    out.samples[i] = static_cast<uint8_t>((p[0] + p[1] + p[2] + 1) / 3);
  return out;
}

bool isBlackAndWhite(const PixelImage& gray) {
  if (gray.components != 1) return false;
  return std::all_of(gray.samples.begin(), gray.samples.end(), [](uint8_t v) { return v == 0 || v == 255; });
}

int distinctGrayLevels(const PixelImage& gray) {
  bool seen[256] = {};
  int count = 0;
  for (uint8_t v : gray.samples) {
    if (!seen[v]) {
      seen[v] = true;
      ++count;
    }
  }
  return count;
}

std::optional<PixelImage> toIndexed(const PixelImage& image, int maxColors) {
  const int comps = image.components;
  if (comps < 1 || comps > 4 || image.model == PixelModel::Indexed || !image.valid()) return std::nullopt;
  std::unordered_map<uint32_t, uint8_t> index;
  index.reserve(static_cast<size_t>(maxColors) * 2);
  PixelImage out;
  out.width = image.width;
  out.height = image.height;
  out.model = PixelModel::Indexed;
  out.components = 1;
  out.paletteBase = image.model;
  out.iccProfile = image.iccProfile;
  const size_t pixels = static_cast<size_t>(image.width) * image.height;
  out.samples.resize(pixels);
  const uint8_t* p = image.samples.data();
  uint32_t lastKey = ~0u;
  uint8_t lastIndex = 0;
  for (size_t i = 0; i < pixels; ++i, p += comps) {
    uint32_t key = pixelKey(p, comps);
    if (key != lastKey) {
      auto it = index.find(key);
      if (it == index.end()) {
        if (static_cast<int>(index.size()) >= maxColors) return std::nullopt;
        uint8_t next = static_cast<uint8_t>(index.size());
        it = index.emplace(key, next).first;
        out.palette.insert(out.palette.end(), p, p + comps);
      }
      lastKey = key;
      lastIndex = it->second;
    }
    out.samples[i] = lastIndex;
  }
  return out;
}

ContentStats measureContent(const PixelImage& image) {
  ContentStats stats;
  const int comps = image.components;
  if (!image.valid() || image.width < 2 || image.height < 2) return stats;
  // About 64 rows and 64 columns, each sampled at up to 512 positions.
  const int rowStep = std::max(1, image.height / 64);
  const int colStep = std::max(1, image.width / 64);
  const int xStep = std::max(1, image.width / 512);
  const int yStep = std::max(1, image.height / 512);
  const size_t stride = image.rowBytes();
  const uint8_t* s = image.samples.data();
  size_t pairs = 0, equal = 0, sharp = 0;
  std::unordered_set<uint32_t> colors;
  constexpr size_t kColorCap = 4096;

  auto visit = [&](const uint8_t* a, const uint8_t* b) {
    int step = 0;
    for (int c = 0; c < comps; ++c) step = std::max(step, std::abs(int(a[c]) - int(b[c])));
    ++pairs;
    if (step == 0) ++equal;
    if (step > 64) ++sharp;
    if (colors.size() < kColorCap) colors.insert(pixelKey(a, comps));
  };
  for (int y = 0; y < image.height; y += rowStep) {
    const uint8_t* row = s + stride * y;
    for (int x = 0; x + 1 < image.width; x += xStep) visit(row + x * comps, row + (x + 1) * comps);
  }
  for (int x = 0; x < image.width; x += colStep) {
    for (int y = 0; y + 1 < image.height; y += yStep)
      visit(s + stride * y + x * comps, s + stride * (y + 1) + x * comps);
  }
  if (pairs == 0) return stats;
  stats.equalNeighbours = double(equal) / pairs;
  stats.sharpEdges = double(sharp) / pairs;
  stats.sampledColors = static_cast<int>(colors.size());
  return stats;
}

ContentKind classifyContent(const ContentStats& stats) {
  // Flat areas broken by hard edges are text, drawings and screenshots; noise everywhere with
  // soft steps is a photograph. Between the two a measured comparison decides.
  if (stats.sampledColors <= 64) return ContentKind::LineArt;
  if (stats.equalNeighbours >= 0.6) return ContentKind::LineArt;
  if (stats.equalNeighbours <= 0.25 && stats.sharpEdges <= 0.05) return ContentKind::Photo;
  return ContentKind::Mixed;
}

double lumaSsim(const PixelImage& a, const PixelImage& b) {
  if (a.width != b.width || a.height != b.height || a.width < 8 || a.height < 8) return 1.0;
  constexpr double c1 = (0.01 * 255) * (0.01 * 255);
  constexpr double c2 = (0.03 * 255) * (0.03 * 255);
  // Visit at most about 40000 windows.
  const size_t windows = static_cast<size_t>(a.width / 8) * (a.height / 8);
  const int stride = std::max(1, static_cast<int>(std::sqrt(double(windows) / 40000.0)));
  double total = 0;
  size_t count = 0;
  for (int wy = 0; wy + 8 <= a.height; wy += 8 * stride) {
    for (int wx = 0; wx + 8 <= a.width; wx += 8 * stride) {
      double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
      for (int y = wy; y < wy + 8; ++y) {
        for (int x = wx; x < wx + 8; ++x) {
          size_t pixel = static_cast<size_t>(y) * a.width + x;
          double va = luma(a, pixel), vb = luma(b, pixel);
          sa += va;
          sb += vb;
          saa += va * va;
          sbb += vb * vb;
          sab += va * vb;
        }
      }
      const double n = 64;
      double ma = sa / n, mb = sb / n;
      double va = saa / n - ma * ma, vb = sbb / n - mb * mb, cov = sab / n - ma * mb;
      total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
      ++count;
    }
  }
  return count ? total / count : 1.0;
}

double channelSsim(const PixelImage& a, const PixelImage& b) {
  if (!a.valid() || !b.valid() || a.width != b.width || a.height != b.height || a.width < 8 || a.height < 8)
    return 0;
  const int comps = std::max(a.components, b.components);
  if ((a.components != comps && a.components != 1) || (b.components != comps && b.components != 1)) return 0;
  constexpr double c1 = (0.01 * 255) * (0.01 * 255);
  constexpr double c2 = (0.03 * 255) * (0.03 * 255);
  // 8x8 windows at a step of 4 are two by two 4x4 cells: the sums of each cell are taken once,
  // so every sample is read once however much the windows overlap.
  const int cellsX = a.width / 4, cellsY = a.height / 4;
  const size_t rowCells = static_cast<size_t>(cellsX) * comps;
  struct Sums {
    uint32_t a = 0, b = 0, aa = 0, bb = 0, ab = 0;
  };
  std::vector<Sums> above(rowCells), current(rowCells);
  // A one-component image is compared with every component of the other.
  const size_t stepA = static_cast<size_t>(a.components), stepB = static_cast<size_t>(b.components);
  const size_t channelA = a.components == 1 ? 0 : 1, channelB = b.components == 1 ? 0 : 1;
  auto cellRow = [&](int cy, std::vector<Sums>& cells) {
    std::fill(cells.begin(), cells.end(), Sums{});
    for (int y = cy * 4; y < cy * 4 + 4; ++y) {
      const uint8_t* ra = a.samples.data() + a.rowBytes() * y;
      const uint8_t* rb = b.samples.data() + b.rowBytes() * y;
      for (int c = 0; c < comps; ++c) {
        const uint8_t* pa = ra + channelA * static_cast<size_t>(c);
        const uint8_t* pb = rb + channelB * static_cast<size_t>(c);
        Sums* cell = cells.data() + c;
        for (int cx = 0; cx < cellsX; ++cx, cell += comps) {
          uint32_t sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
          for (int i = 0; i < 4; ++i, pa += stepA, pb += stepB) {
            const uint32_t va = *pa, vb = *pb;
            sa += va;
            sb += vb;
            saa += va * va;
            sbb += vb * vb;
            sab += va * vb;
          }
          cell->a += sa;
          cell->b += sb;
          cell->aa += saa;
          cell->bb += sbb;
          cell->ab += sab;
        }
      }
    }
  };
  double total = 0;
  size_t count = 0;
  cellRow(0, above);
  for (int cy = 1; cy < cellsY; ++cy) {
    cellRow(cy, current);
    for (int cx = 0; cx + 1 < cellsX; ++cx) {
      for (int c = 0; c < comps; ++c) {
        const size_t left = static_cast<size_t>(cx) * comps + c, right = left + comps;
        const Sums* parts[4] = {&above[left], &above[right], &current[left], &current[right]};
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
        for (const Sums* p : parts) {
          sa += p->a;
          sb += p->b;
          saa += p->aa;
          sbb += p->bb;
          sab += p->ab;
        }
        const double ma = sa / 64, mb = sb / 64;
        const double va = saa / 64 - ma * ma, vb = sbb / 64 - mb * mb, cov = sab / 64 - ma * mb;
        total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
        ++count;
      }
    }
    std::swap(above, current);
  }
  return count ? total / count : 0;
}

}  // namespace pdfopt
