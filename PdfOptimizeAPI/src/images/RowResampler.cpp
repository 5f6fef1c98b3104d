// Row-streaming area and nearest-neighbour resampling.
#include "images/RowResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pdfopt {

namespace {

// Everything of an image but its samples, which may be large.
PixelImage shapeOf(const PixelImage& image) {
  PixelImage shape;
  shape.width = image.width;
  shape.height = image.height;
  shape.model = image.model;
  shape.components = image.components;
  shape.palette = image.palette;
  shape.paletteBase = image.paletteBase;
  shape.iccProfile = image.iccProfile;
  return shape;
}

}  // namespace

// Output o covers source pixels from o * scale up to (o + 1) * scale, and each source pixel weighs
// as much as it overlaps that range. With in = 5 and out = 2 the scale is 2.5: output 0 takes
// pixels 0, 1 and 2 with overlaps 1, 1 and 0.5, and output 1 takes the other half of pixel 2 plus
// pixels 3 and 4.
std::vector<RowResampler::Span> RowResampler::areaSpans(int in, int out) {
  std::vector<Span> result(out);
  const double scale = double(in) / out;
  for (int o = 0; o < out; ++o) {
    double start = o * scale, end = (o + 1) * scale;
    int first = static_cast<int>(std::floor(start));
    // Rounding in end could reach past the last source pixel, so the index is capped at in - 1.
    int last = std::min(in - 1, static_cast<int>(std::ceil(end)) - 1);
    Span& span = result[o];
    span.first = first;
    std::vector<double> w;
    double sum = 0;
    for (int i = first; i <= last; ++i) {
      w.push_back(std::min(end, i + 1.0) - std::max(start, double(i)));
      sum += w.back();
    }
    // For overlaps 1, 1 and 0.5 the rounded weights are 26214, 26214 and 13107, which sum to
    // 65535; the missing 1 makes the first 26215.
    uint32_t given = 0;
    for (double v : w) {
      span.weights.push_back(static_cast<uint32_t>(std::lround(v / sum * 65536.0)));
      given += span.weights.back();
    }
    // Rounding leftovers go to the largest weight so every output sums to exactly one.
    auto largest = std::max_element(span.weights.begin(), span.weights.end());
    *largest = *largest + 65536u - given;
  }
  return result;
}

RowResampler::RowResampler(const PixelImage& shape, int width, int height, ResampleMode mode)
    : m_mode(mode), m_inWidth(shape.width), m_inHeight(shape.height), m_components(shape.components) {
  m_out = shapeOf(shape);
  // Clamping to the source size keeps the scale at 1 or more, which the two-row accumulator in
  // push() depends on. A requested size of 0 becomes 1.
  m_out.width = std::clamp(width, 1, std::max(1, shape.width));
  m_out.height = std::clamp(height, 1, std::max(1, shape.height));
  m_out.samples.assign(m_out.rowBytes() * m_out.height, 0);
  if (mode == ResampleMode::Area) {
    m_xs = areaSpans(m_inWidth, m_out.width);
    m_ys = areaSpans(m_inHeight, m_out.height);
    // The accumulators are as wide as the source: rows are summed vertically first, and emitRow()
    // narrows them horizontally.
    for (auto& a : m_accumulator) a.assign(static_cast<size_t>(m_inWidth) * m_components, 0);
  } else {
    // Takes the source pixel under the centre of each output pixel: 10 pixels reduced to 4 pick 1,
    // 3, 6 and 8.
    for (int x = 0; x < m_out.width; ++x)
      m_nearestX.push_back(std::min(m_inWidth - 1, static_cast<int>((x + 0.5) * m_inWidth / m_out.width)));
    for (int y = 0; y < m_out.height; ++y)
      m_nearestY.push_back(std::min(m_inHeight - 1, static_cast<int>((y + 0.5) * m_inHeight / m_out.height)));
  }
}

// The row in m_accumulator[0] must have received all its source rows. Vertical and horizontal
// weights each sum to 1 << 16, so the result is scaled by 1 << 32; adding 1 << 31 rounds to
// nearest, and a flat area of 200 comes out as exactly 200.
void RowResampler::emitRow(int y) {
  const std::vector<uint32_t>& acc = m_accumulator[0];
  uint8_t* dst = m_out.samples.data() + m_out.rowBytes() * y;
  const int comps = m_components;
  for (int x = 0; x < m_out.width; ++x) {
    const Span& span = m_xs[x];
    for (int c = 0; c < comps; ++c) {
      uint64_t sum = 0;
      for (size_t k = 0; k < span.weights.size(); ++k)
        sum += uint64_t(acc[(span.first + k) * comps + c]) * span.weights[k];
      dst[x * comps + c] = static_cast<uint8_t>(std::min<uint64_t>(255, (sum + (uint64_t(1) << 31)) >> 32));
    }
  }
}

void RowResampler::push(const uint8_t* row) {
  if (m_nextRow >= m_inHeight) return;
  const int i = m_nextRow++;
  if (m_mode == ResampleMode::Nearest) {
    const size_t comps = m_components;
    for (int y = 0; y < m_out.height; ++y) {
      if (m_nearestY[y] != i) continue;
      uint8_t* dst = m_out.samples.data() + m_out.rowBytes() * y;
      for (int x = 0; x < m_out.width; ++x) std::memcpy(dst + x * comps, row + m_nearestX[x] * comps, comps);
    }
    return;
  }
  // A source row feeds at most two output rows: the one being built and the next.
  const size_t n = static_cast<size_t>(m_inWidth) * m_components;
  for (int slot = 0; slot < 2; ++slot) {
    int y = m_accumulatorRow + slot;
    if (y >= m_out.height) break;
    const Span& span = m_ys[y];
    // Negative while the next output row has not begun; a source row on a boundary adds to both
    // slots, split by weight.
    int k = i - span.first;
    if (k < 0 || k >= static_cast<int>(span.weights.size())) continue;
    const uint32_t w = span.weights[k];
    uint32_t* acc = m_accumulator[slot].data();
    for (size_t j = 0; j < n; ++j) acc[j] += row[j] * w;
  }
  while (m_accumulatorRow < m_out.height) {
    const Span& span = m_ys[m_accumulatorRow];
    // An output row is ready once the last source row of its span is in. The swap then moves the
    // partly built next row to slot 0, and the cleared slot starts the one after.
    if (i < span.first + static_cast<int>(span.weights.size()) - 1) break;
    emitRow(m_accumulatorRow);
    std::swap(m_accumulator[0], m_accumulator[1]);
    std::fill(m_accumulator[1].begin(), m_accumulator[1].end(), 0);
    ++m_accumulatorRow;
  }
}

PixelImage RowResampler::take() {
  // The buffer is moved out, so the result can be fetched only once.
  if (!complete()) return PixelImage{};
  return std::move(m_out);
}

namespace {

PixelImage resampleWhole(const PixelImage& image, int width, int height, ResampleMode mode) {
  if (!image.valid()) return PixelImage{};
  RowResampler resampler(image, width, height, mode);
  for (int y = 0; y < image.height; ++y) resampler.push(image.samples.data() + image.rowBytes() * y);
  return resampler.take();
}

}  // namespace

PixelImage resampleArea(const PixelImage& image, int width, int height) {
  return resampleWhole(image, width, height, ResampleMode::Area);
}

PixelImage resampleNearest(const PixelImage& image, int width, int height) {
  return resampleWhole(image, width, height, ResampleMode::Nearest);
}

}  // namespace pdfopt
