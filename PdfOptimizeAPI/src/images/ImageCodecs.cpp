// The pipeline's view of the codecs library, and area/nearest resampling.
#include "images/ImageCodecs.h"

#include "codecs/BitPacking.h"
#include "codecs/CcittFax.h"
#include "codecs/Flate.h"
#include "codecs/Jbig2.h"
#include "codecs/Jbig2Encoder.h"
#include "codecs/Jpeg2000.h"
#include "codecs/JpegDecoder.h"
#include "codecs/JpegEncoder.h"
#include "codecs/JpegQuality.h"
#include "codecs/Predictors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pdfopt {

namespace {

// The string's bytes are handed over by pointer and length, without a copy, so the string has to
// stay alive and unchanged for as long as the codec reads from the view.
ByteView view(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
std::string text(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

}  // namespace

std::optional<PixelImage> decodeJpegImage(const std::string& data, int minWidth, int minHeight,
                                          int colorTransform, int* eighths) {
  JpegDecodeOptions options;
  options.colorTransform = colorTransform;
  // Both minimums have to be positive before a reduced decode is considered. Otherwise the header
  // is not read here and scaleEighths keeps its default.
  if (minWidth > 0 && minHeight > 0) {
    auto info = readJpegInfo(view(data));
    if (!info.ok()) return std::nullopt;
    // libjpeg has fast (SIMD) inverse transforms for 1/8, 1/4 and 1/2 only: the other eighths
    // decode slower than the full size.
    for (int m : {1, 2, 4}) {
      // Scales are tried from the smallest up, so the first that fits gives the least data to
      // decode. For a side of 4000 with a minimum of 900, 1/8 gives 500 and is passed over, 2/8
      // gives 1000 and is taken if the other side fits too. When none fits, the default scale
      // remains.
      if (scaledJpegSide(info.value.width, m) >= minWidth &&
          scaledJpegSide(info.value.height, m) >= minHeight) {
        options.scaleEighths = m;
        break;
      }
    }
  }
  auto result = pdfopt::decodeJpeg(view(data), options);
  if (!result.ok() || !result.value.image.valid()) return std::nullopt;
  // Written only on success: after a nullopt the caller's variable still holds its old value.
  if (eighths) *eighths = options.scaleEighths;
  // The image is a member of result, so a plain return would copy the whole pixel buffer; the move
  // avoids that.
  return std::move(result.value.image);
}

int jpegQuality(const std::string& data) {
  return estimateJpegQuality(view(data));
}

std::optional<EncodedJpeg> encodeJpegImage(const PixelImage& image, int quality, bool fullChroma) {
  auto result =
      encodeJpeg(image, quality, JpegScan::Sequential, fullChroma ? JpegChroma::Full : JpegChroma::ByQuality);
  if (!result.ok()) return std::nullopt;
  // The flag has to travel with the data, because the caller needs it to write the matching
  // /Decode entry.
  return EncodedJpeg{text(result.value.data), result.value.needsInvertedDecode};
}

std::optional<std::string> flateCompress(ByteView data, int level) {
  auto result = flateEncode(data, level);
  if (!result.ok()) return std::nullopt;
  return text(result.value);
}

std::optional<std::string> pngFilterRows(ByteView packed, int columns, int colors, int bitsPerComponent) {
  PredictorParams params;
  params.predictor = 15;
  params.columns = columns;
  params.colors = colors;
  params.bitsPerComponent = bitsPerComponent;
  auto result = pngPredictEncode(packed, params);
  if (!result.ok()) return std::nullopt;
  return text(result.value);
}

namespace {

// The first height rows of packed 1-bit data as a bitonal image; none when the data is short.
std::optional<BitImage> bitImageOf(ByteView packed, int width, int height) {
  BitImage image;
  image.width = width;
  image.height = height;
  // Longer input is accepted and its tail ignored. With rowBytes() of 2 and a height of 3, six
  // bytes are needed: five give nullopt, eight leave the last two unread.
  if (packed.size() < image.rowBytes() * static_cast<size_t>(std::max(0, height))) return std::nullopt;
  image.bits.assign(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(image.rowBytes() * height));
  if (!image.valid()) return std::nullopt;
  return image;
}

}  // namespace

std::optional<std::string> ccittG4Compress(ByteView packed, int width, int height) {
  auto image = bitImageOf(packed, width, height);
  if (!image) return std::nullopt;
  auto result = encodeCcittG4(*image);
  if (!result.ok()) return std::nullopt;
  return text(result.value.data);
}

std::optional<std::string> jbig2Compress(ByteView packed, int width, int height) {
  auto image = bitImageOf(packed, width, height);
  if (!image) return std::nullopt;
  auto result = encodeJbig2Generic(*image);
  if (!result.ok()) return std::nullopt;
  return text(result.value);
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
  // A missing or non-positive row count is filled in from the image's height, in a copy, so the
  // caller's parameters stay as given.
  if (params.rows <= 0) params.rows = height;
  // The decoded rows must have exactly the image's dimensions. Columns of 1728 for an image 1700
  // wide fail here, before any decoding.
  if (params.columns != width || params.rows != height) return std::nullopt;
  auto result = decodeCcitt(view(data), params);
  if (!result.ok() || !result.value.valid()) return std::nullopt;
  return bitsToGray(result.value);
}

}  // namespace pdfopt
