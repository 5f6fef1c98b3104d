// The pipeline's view of the codecs library, and area/nearest resampling.
#include "images/ImageCodecs.h"

#include "codecs/BitPacking.h"
#include "codecs/CcittFax.h"
#include "codecs/Flate.h"
#include "codecs/FlatePredicted.h"
#include "codecs/Jbig2.h"
#include "codecs/Jpeg2000.h"
#include "codecs/JpegDecoder.h"
#include "codecs/JpegEncoder.h"
#include "codecs/JpegQuality.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pdfopt {

namespace {

ByteView view(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
std::string text(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// ---- resampling -------------------------------------------------------------------------

struct Contribution {
  int first = 0;
  std::vector<uint32_t> weights;  // fixed point, summing to 1 << 16
};

std::vector<Contribution> areaContributions(int in, int out) {
  std::vector<Contribution> result(out);
  const double scale = double(in) / out;
  for (int o = 0; o < out; ++o) {
    double start = o * scale, end = (o + 1) * scale;
    int first = static_cast<int>(std::floor(start));
    int last = std::min(in - 1, static_cast<int>(std::ceil(end)) - 1);
    Contribution& c = result[o];
    c.first = first;
    std::vector<double> w;
    for (int i = first; i <= last; ++i) w.push_back(std::min(end, i + 1.0) - std::max(start, double(i)));
    double sum = 0;
    for (double v : w) sum += v;
    uint32_t given = 0;
    for (size_t k = 0; k < w.size(); ++k) {
      uint32_t fixed = static_cast<uint32_t>(std::lround(w[k] / sum * 65536.0));
      c.weights.push_back(fixed);
      given += fixed;
    }
    // Rounding leftovers go to the largest weight so every output sums to exactly one.
    auto largest = std::max_element(c.weights.begin(), c.weights.end());
    *largest = *largest + 65536u - given;
  }
  return result;
}

}  // namespace

std::optional<PixelImage> decodeJpegImage(const std::string& data, int minWidth, int minHeight,
                                          int colorTransform) {
  JpegDecodeOptions options;
  options.colorTransform = colorTransform;
  if (minWidth > 0 && minHeight > 0) {
    auto info = readJpegInfo(view(data));
    if (!info.ok()) return std::nullopt;
    for (int denom : {8, 4, 2}) {
      if ((info.value.width + denom - 1) / denom >= minWidth &&
          (info.value.height + denom - 1) / denom >= minHeight) {
        options.scaleDenominator = denom;
        break;
      }
    }
  }
  auto result = pdfopt::decodeJpeg(view(data), options);
  if (!result.ok() || !result.value.image.valid()) return std::nullopt;
  return std::move(result.value.image);
}

int jpegQuality(const std::string& data) {
  return estimateJpegQuality(view(data));
}

std::optional<EncodedJpeg> encodeJpegImage(const PixelImage& image, int quality) {
  auto result = encodeJpeg(image, quality);
  if (!result.ok()) return std::nullopt;
  return EncodedJpeg{text(result.value.data), result.value.needsInvertedDecode};
}

std::optional<std::string> flateCompress(const std::string& data) {
  auto result = flateEncode(view(data), 9);
  if (!result.ok()) return std::nullopt;
  return text(result.value);
}

std::optional<std::string> flatePredictedCompress(const std::string& packed, int columns, int colors,
                                                  int bitsPerComponent) {
  PredictorParams params;
  params.predictor = 15;
  params.columns = columns;
  params.colors = colors;
  params.bitsPerComponent = bitsPerComponent;
  auto result = encodeFlatePredicted(view(packed), params);
  if (!result.ok()) return std::nullopt;
  return text(result.value.data);
}

std::optional<std::string> ccittG4Compress(const std::string& packed, int width, int height) {
  BitImage image;
  image.width = width;
  image.height = height;
  if (packed.size() < image.rowBytes() * static_cast<size_t>(std::max(0, height))) return std::nullopt;
  image.bits.assign(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(image.rowBytes() * height));
  if (!image.valid()) return std::nullopt;
  auto result = encodeCcittG4(image);
  if (!result.ok()) return std::nullopt;
  return text(result.value.data);
}

PixelImage resampleArea(const PixelImage& image, int width, int height) {
  PixelImage out = image;
  out.width = width;
  out.height = height;
  const int comps = image.components;
  out.samples.assign(static_cast<size_t>(width) * height * comps, 0);
  const auto xs = areaContributions(image.width, width);
  const auto ys = areaContributions(image.height, height);
  const size_t inRow = image.rowBytes();
  std::vector<uint32_t> acc(inRow);
  for (int y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0);
    const Contribution& cy = ys[y];
    for (size_t k = 0; k < cy.weights.size(); ++k) {
      const uint8_t* src = image.samples.data() + inRow * (cy.first + k);
      const uint32_t w = cy.weights[k];
      for (size_t i = 0; i < inRow; ++i) acc[i] += src[i] * w;
    }
    uint8_t* dst = out.samples.data() + out.rowBytes() * y;
    for (int x = 0; x < width; ++x) {
      const Contribution& cx = xs[x];
      for (int c = 0; c < comps; ++c) {
        uint64_t sum = 0;
        for (size_t k = 0; k < cx.weights.size(); ++k)
          sum += uint64_t(acc[(cx.first + k) * comps + c]) * cx.weights[k];
        dst[x * comps + c] = static_cast<uint8_t>(std::min<uint64_t>(255, (sum + (uint64_t(1) << 31)) >> 32));
      }
    }
  }
  return out;
}

PixelImage resampleNearest(const PixelImage& image, int width, int height) {
  PixelImage out = image;
  out.width = width;
  out.height = height;
  const int comps = image.components;
  out.samples.resize(static_cast<size_t>(width) * height * comps);
  std::vector<int> sx(width);
  for (int x = 0; x < width; ++x)
    sx[x] = std::min(image.width - 1, static_cast<int>((x + 0.5) * image.width / width));
  for (int y = 0; y < height; ++y) {
    int syy = std::min(image.height - 1, static_cast<int>((y + 0.5) * image.height / height));
    const uint8_t* src = image.samples.data() + image.rowBytes() * syy;
    uint8_t* dst = out.samples.data() + out.rowBytes() * y;
    for (int x = 0; x < width; ++x) std::memcpy(dst + x * comps, src + sx[x] * comps, comps);
  }
  return out;
}

std::optional<PixelImage> decodeJpxImage(const std::string& data) {
  auto result = decodeJpeg2000(view(data));
  if (!result.ok() || !result.value.image.valid()) return std::nullopt;
  return std::move(result.value.image);
}

std::optional<PixelImage> decodeJbig2Image(const std::string& data, const std::string& globals) {
  auto result = decodeJbig2(view(data), view(globals));
  if (!result.ok() || !result.value.valid()) return std::nullopt;
  return bitsToGray(result.value);
}

std::optional<PixelImage> decodeCcittImage(const std::string& data, const CcittParams& given, int width,
                                           int height) {
  CcittParams params = given;
  if (params.rows <= 0) params.rows = height;
  if (params.columns != width || params.rows != height) return std::nullopt;
  auto result = decodeCcitt(view(data), params);
  if (!result.ok() || !result.value.valid()) return std::nullopt;
  return bitsToGray(result.value);
}

}  // namespace pdfopt
