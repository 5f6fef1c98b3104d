// Downsampling that takes source rows one at a time, so an image never has to be held whole at
// its full size: box (area) averaging for continuous tone, nearest neighbour for palettes.
#pragma once

#include "codecs/PixelImage.h"

#include <cstdint>
#include <vector>

namespace pdfopt {

enum class ResampleMode { Area, Nearest };

// Takes `shape`'s model and palette, resamples rows of shape.width x shape.components samples to
// width x height. Not for enlarging (the output side must not exceed the input's). One thread.
class RowResampler {
 public:
  RowResampler(const PixelImage& shape, int width, int height, ResampleMode mode);

  // Source rows in order, top to bottom; rows past the image's height are ignored.
  void push(const uint8_t* row);
  bool complete() const { return m_nextRow >= m_inHeight; }
  // The result once every source row was pushed; invalid before.
  PixelImage take();

 private:
  struct Span {
    int first = 0;
    std::vector<uint32_t> weights;  // fixed point, summing to 1 << 16
  };
  static std::vector<Span> areaSpans(int in, int out);
  void emitRow(int y);

  ResampleMode m_mode;
  int m_inWidth, m_inHeight, m_components;
  PixelImage m_out;
  std::vector<Span> m_xs, m_ys;
  std::vector<int> m_nearestX, m_nearestY;
  std::vector<uint32_t> m_accumulator[2];  // output rows y and y + 1 being built
  int m_accumulatorRow = 0;                // output row of m_accumulator[0]
  int m_nextRow = 0;
};

PixelImage resampleArea(const PixelImage& image, int width, int height);
PixelImage resampleNearest(const PixelImage& image, int width, int height);

}  // namespace pdfopt
