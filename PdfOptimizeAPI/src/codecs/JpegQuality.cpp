// Quality estimation by matching quantisation tables against the scaled standard tables.
#include "codecs/JpegQuality.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace pdfopt {

namespace {

using Table = std::array<int, 64>;

// The example tables of the JPEG standard (Annex K), in natural (row-major) order.
constexpr Table kLuminance = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                              14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                              18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                              49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr Table kChrominance = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Natural-order index of each zigzag position, as DQT markers store them.
constexpr std::array<int, 64> kZigzag = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The table entry libjpeg makes at `quality`; `limit` is 255 for baseline tables, 32767 else.
int scaled(int base, int quality, long limit) {
  const int factor = quality < 50 ? 5000 / quality : 200 - quality * 2;
  const long value = (static_cast<long>(base) * factor + 50) / 100;
  return static_cast<int>(std::clamp(value, 1L, limit));
}

struct Tables {
  bool present[4] = {};
  Table values[4] = {};
};

// Collects the quantisation tables up to the first scan; false when the marker structure is
// broken before any table was read.
bool readTables(ByteView data, Tables& tables) {
  if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  size_t pos = 2;
  bool any = false;
  while (pos + 4 <= data.size()) {
    if (data[pos] != 0xFF) return any;
    const uint8_t marker = data[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      pos += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return any;  // the scan data starts (or the image ends)
    const size_t length = (static_cast<size_t>(data[pos + 2]) << 8) | data[pos + 3];
    if (length < 2 || pos + 2 + length > data.size()) return any;
    if (marker == 0xDB) {
      size_t p = pos + 4;
      const size_t end = pos + 2 + length;
      while (p < end) {
        const int precision = data[p] >> 4, id = data[p] & 0x0F;
        const size_t bytes = precision ? 128 : 64;
        if (id > 3 || precision > 1 || p + 1 + bytes > end) return any;
        for (int i = 0; i < 64; ++i) {
          const size_t at = p + 1 + (precision ? 2 * static_cast<size_t>(i) : static_cast<size_t>(i));
          const int v = precision ? (data[at] << 8) | data[at + 1] : data[at];
          tables.values[id][static_cast<size_t>(kZigzag[static_cast<size_t>(i)])] = v;
        }
        tables.present[id] = true;
        any = true;
        p += 1 + bytes;
      }
    }
    pos += 2 + length;
  }
  return any;
}

// Mean relative distance between a table and the standard one scaled to `quality`.
double distance(const Table& table, const Table& base, int quality) {
  const long limit = *std::max_element(table.begin(), table.end()) > 255 ? 32767 : 255;
  double sum = 0;
  for (size_t i = 0; i < 64; ++i) {
    const int expected = scaled(base[i], quality, limit);
    sum += std::abs(table[i] - expected) / static_cast<double>(expected);
  }
  return sum / 64;
}

}  // namespace

int estimateJpegQuality(ByteView data) {
  Tables tables;
  if (!readTables(data, tables)) return -1;
  // The luminance table is the one with the lowest id; a second table is taken as chrominance.
  const Table* luma = nullptr;
  const Table* chroma = nullptr;
  for (int id = 0; id < 4; ++id) {
    if (!tables.present[id]) continue;
    if (!luma)
      luma = &tables.values[id];
    else if (!chroma)
      chroma = &tables.values[id];
  }
  if (!luma) return -1;

  int best = -1;
  double bestDistance = std::numeric_limits<double>::max();
  for (int quality = 1; quality <= 100; ++quality) {
    double d = distance(*luma, kLuminance, quality);
    if (chroma) d = (2 * d + distance(*chroma, kChrominance, quality)) / 3;
    // Ties go to the higher quality, so an all-ones table reads 100, not 99.
    if (d <= bestDistance) {
      bestDistance = d;
      best = quality;
    }
  }
  return best;
}

}  // namespace pdfopt
