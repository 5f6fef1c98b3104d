// Image file formats the extraction writes itself: PNG, and TIFF around stored CCITT data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdfopt {

// A PNG of 8-bit samples, rows top to bottom without padding; channels 1 (gray) or 3 (RGB).
std::string encodePng(int width, int height, int channels, const std::vector<uint8_t>& samples);

struct TiffFaxLayout {
  int k = 0;  // < 0 Group 4, 0 Group 3 one-dimensional, > 0 Group 3 two-dimensional
  int columns = 1728;
  int rows = 0;
  bool encodedByteAlign = false;
  bool inverted = false;  // black runs are shown white (BlackIs1 or a /Decode of [1 0])
};

// A single-strip little-endian TIFF holding the CCITT data as it is stored.
std::string wrapCcittInTiff(const std::string& data, const TiffFaxLayout& p);

}  // namespace pdfopt
