// Reading rendered pages (binary PGM/PPM) and the structural similarity (SSIM) of two of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// An 8-bit raster with one (gray) or three (RGB) interleaved channels.
struct Raster {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<std::uint8_t> samples;
};

struct RasterResult {
  Raster raster;
  std::string error;  // empty on success
};

// Parses a binary Netpbm image (P5 or P6, maximum value at most 255) held in memory.
RasterResult parseNetpbm(const std::string& bytes);

// Reads and parses a binary Netpbm file.
RasterResult readNetpbm(const std::string& path);

struct SsimResult {
  double value = 0.0;    // mean SSIM over the compared area, averaged over the channels
  std::string error;     // empty on success
  bool cropped = false;  // true when the sizes differed slightly and only the common area was compared
};

// Mean SSIM of two rasters with an 11x11 Gaussian window (sigma 1.5), K1 0.01 and K2 0.03 over
// the full 0..255 range, computed on every channel at full resolution. Rasters whose sizes differ
// by at most kSizeTolerance pixels on each axis (page boxes rounded differently) are compared on
// their common top-left area; larger differences, or different channel counts, are an error.
SsimResult ssim(const Raster& a, const Raster& b);

inline constexpr int kSizeTolerance = 2;

}  // namespace bench
