// Separable exact box filtering with integer weights, and nearest-neighbour resizing.
#include "codecs/Resample.h"

#include <algorithm>

namespace pdfopt {

namespace {

constexpr int kMaxSide = 1 << 24;  // keeps 255 * side within 32 bits

// For each output position, the source positions it covers and their weights. Output pixel i
// spans [i * from, (i + 1) * from) and source pixel j spans [j * to, (j + 1) * to), so each
// weight is an overlap length and the weights of one output pixel add up to `from`.
struct Taps {
  std::vector<uint32_t> first;   // first source index per output index
  std::vector<uint32_t> offset;  // start of each output index's weights in `weights` (size + 1)
  std::vector<uint32_t> weights;
};

// Works in coordinates scaled by both sizes, so all borders are whole numbers. Going from 5 to 2,
// output 0 spans [0, 5) and source pixels are 2 wide, giving pixels 0, 1, 2 the weights 2, 2, 1;
// output 1 starts at source 2 with weights 1, 2, 2. The borders are 64-bit because i * from can
// exceed 32 bits.
Taps makeTaps(uint32_t from, uint32_t to) {
  Taps taps;
  taps.first.resize(to);
  taps.offset.resize(to + 1);
  for (uint64_t i = 0; i < to; ++i) {
    const uint64_t begin = i * from, end = (i + 1) * from;
    uint64_t j = begin / to;
    taps.first[i] = static_cast<uint32_t>(j);
    taps.offset[i] = static_cast<uint32_t>(taps.weights.size());
    for (; j * to < end && j < from; ++j) {
      const uint64_t lo = std::max(begin, j * to), hi = std::min(end, (j + 1) * to);
      taps.weights.push_back(static_cast<uint32_t>(hi - lo));  // > 0: j starts before `end`
    }
  }
  // The closing entry lets the last output index find the end of its weights in the same way as
  // the others.
  taps.offset[to] = static_cast<uint32_t>(taps.weights.size());
  return taps;
}

bool sizeOk(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

// Source pixel under the centre of output pixel i.
inline size_t nearest(size_t i, size_t from, size_t to) {
  // The centre (i + 0.5) * from / to is doubled above and below to stay in integers. Going from 4
  // to 2, the outputs take source pixels 1 and 3.
  return std::min((2 * i + 1) * from / (2 * to), from - 1);
}

}  // namespace

Result<PixelImage> downscaleArea(const PixelImage& image, int width, int height) {
  using Out = Result<PixelImage>;
  if (!image.valid()) return Out::failure("invalid image");
  if (image.model == PixelModel::Indexed) return resizeNearest(image, width, height);
  // The source size is checked as well as the target size, because the weights add up to the
  // source side and the 32-bit row sums depend on that limit.
  if (!sizeOk(width, height) || !sizeOk(image.width, image.height) ||
      !decodedSizeAllowed(static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                          static_cast<uint64_t>(image.components)))
    return Out::failure("invalid size");

  const uint32_t srcW = static_cast<uint32_t>(image.width), srcH = static_cast<uint32_t>(image.height);
  const uint32_t dstW = static_cast<uint32_t>(width), dstH = static_cast<uint32_t>(height);
  const size_t comps = static_cast<size_t>(image.components);
  const Taps across = makeTaps(srcW, dstW);
  const Taps down = makeTaps(srcH, dstH);

  PixelImage out;
  out.width = width;
  out.height = height;
  out.model = image.model;
  out.components = image.components;
  out.iccProfile = image.iccProfile;
  // rowBytes() is asked only after width and components are set, as the buffer size follows from
  // them.
  out.samples.resize(out.rowBytes() * dstH);

  // One source row filtered across (sums of value * weight, up to 255 * srcW), cached because
  // neighbouring output rows share their boundary source row.
  std::vector<uint32_t> acrossRow(static_cast<size_t>(dstW) * comps);
  // No row can have this number, since sides stop at kMaxSide, so the first call always filters.
  uint32_t cachedRow = UINT32_MAX;
  // Leaves unnormalised sums in `acrossRow`; dividing here would round twice. When shrinking 5
  // rows to 2, source row 2 is the last of output row 0 and the first of output row 1, and is
  // filtered once.
  auto filterRow = [&](uint32_t y) {
    if (y == cachedRow) return;
    const uint8_t* src = image.samples.data() + static_cast<size_t>(y) * image.rowBytes();
    for (uint32_t x = 0; x < dstW; ++x) {
      uint32_t* dst = acrossRow.data() + static_cast<size_t>(x) * comps;
      std::fill(dst, dst + comps, 0u);
      const uint8_t* px = src + static_cast<size_t>(across.first[x]) * comps;
      for (uint32_t t = across.offset[x]; t < across.offset[x + 1]; ++t, px += comps) {
        const uint32_t w = across.weights[t];
        for (size_t c = 0; c < comps; ++c) dst[c] += px[c] * w;
      }
    }
    cachedRow = y;
  };

  std::vector<uint64_t> sum(static_cast<size_t>(dstW) * comps);
  // Weights add up to srcW across and srcH down, so this is the combined weight of each output
  // sample and the divisor that turns the sum into a mean.
  const uint64_t total = static_cast<uint64_t>(srcW) * srcH;
  for (uint32_t y = 0; y < dstH; ++y) {
    std::fill(sum.begin(), sum.end(), uint64_t{0});
    uint32_t row = down.first[y];
    // The weights of one output row belong to consecutive source rows, so `row` advances together
    // with `t`.
    for (uint32_t t = down.offset[y]; t < down.offset[y + 1]; ++t, ++row) {
      filterRow(row);
      const uint64_t w = down.weights[t];
      for (size_t i = 0; i < sum.size(); ++i) sum[i] += acrossRow[i] * w;
    }
    uint8_t* dst = out.samples.data() + static_cast<size_t>(y) * out.rowBytes();
    // Adding half the divisor rounds to nearest. Shrinking 2 x 2 samples 10, 20, 30, 41 to one
    // pixel gives the sum 101 and (101 + 2) / 4 = 25. Sums stay below 2^56 within the side limit.
    for (size_t i = 0; i < sum.size(); ++i) dst[i] = static_cast<uint8_t>((sum[i] + total / 2) / total);
  }
  return Out::success(std::move(out));
}

Result<PixelImage> resizeNearest(const PixelImage& image, int width, int height) {
  using Out = Result<PixelImage>;
  if (!image.valid()) return Out::failure("invalid image");
  if (!sizeOk(width, height) ||
      !decodedSizeAllowed(static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                          static_cast<uint64_t>(image.components)))
    return Out::failure("invalid size");
  // Copying the whole image brings the model, palette and profile along; the samples are then
  // replaced, after the new size is set because rowBytes() depends on it.
  PixelImage out = image;
  out.width = width;
  out.height = height;
  out.samples.assign(out.rowBytes() * static_cast<size_t>(height), 0);
  const size_t comps = static_cast<size_t>(image.components);
  // Byte offsets of the source pixels within a row. They are the same for every row, so the
  // division is done once per column.
  std::vector<size_t> column(static_cast<size_t>(width));
  for (size_t x = 0; x < column.size(); ++x)
    column[x] = nearest(x, static_cast<size_t>(image.width), static_cast<size_t>(width)) * comps;
  for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
    const uint8_t* src =
        image.samples.data() +
        nearest(y, static_cast<size_t>(image.height), static_cast<size_t>(height)) * image.rowBytes();
    uint8_t* dst = out.samples.data() + y * out.rowBytes();
    for (size_t x = 0; x < column.size(); ++x, dst += comps)
      std::copy(src + column[x], src + column[x] + comps, dst);
  }
  return Out::success(std::move(out));
}

Result<BitImage> resizeNearest(const BitImage& image, int width, int height) {
  using Out = Result<BitImage>;
  if (!image.valid()) return Out::failure("invalid image");
  // The size limit is counted in bytes, so eight pixels share one: a width of 10 counts as 2.
  if (!sizeOk(width, height) ||
      !decodedSizeAllowed((static_cast<uint64_t>(width) + 7) / 8, static_cast<uint64_t>(height), 1))
    return Out::failure("invalid size");
  BitImage out;
  out.width = width;
  out.height = height;
  // Starting from zero lets the loop write set bits only, and leaves the padding bits at the row
  // ends at 0.
  out.bits.assign(out.rowBytes() * static_cast<size_t>(height), 0);
  std::vector<size_t> column(static_cast<size_t>(width));
  for (size_t x = 0; x < column.size(); ++x)
    column[x] = nearest(x, static_cast<size_t>(image.width), static_cast<size_t>(width));
  for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
    const uint8_t* src =
        image.bits.data() +
        nearest(y, static_cast<size_t>(image.height), static_cast<size_t>(height)) * image.rowBytes();
    uint8_t* dst = out.bits.data() + y * out.rowBytes();
    // Bits run from the high end of each byte: source column 10 is bit 5 of byte 1, and output
    // column 10 sets 0x20 in byte 1.
    for (size_t x = 0; x < column.size(); ++x)
      if ((src[column[x] / 8] >> (7 - column[x] % 8)) & 1)
        dst[x / 8] = static_cast<uint8_t>(dst[x / 8] | (0x80 >> (x % 8)));
  }
  return Out::success(std::move(out));
}

}  // namespace pdfopt
