// PNG-predicted Flate encoding and predictor-aware Flate decoding.
#include "codecs/FlatePredicted.h"

#include "codecs/Flate.h"

#include <algorithm>
#include <cstdint>

namespace pdfopt {

// Joins the PNG row filters to Flate for image data, in both directions. Encoding filters the rows
// first and then compresses them, and returns the stream with the parameters a decoder needs; the
// image overload only derives the layout and passes its samples on. Decoding runs the steps in
// reverse, inflating fully before the predictor is undone, and the first failing step ends either
// direction.
Result<FlateImageStream> encodeFlatePredicted(ByteView rows, const PredictorParams& layout) {
  using Out = Result<FlateImageStream>;
  auto filtered = pngPredictEncode(rows, layout);
  if (!filtered.ok()) return Out::failure(filtered.error);
  auto compressed = flateEncode(filtered.value, 9);
  if (!compressed.ok()) return Out::failure(compressed.error);
  FlateImageStream stream;
  stream.data = std::move(compressed.value);
  stream.params = layout;
  // Whatever predictor the caller's layout named is replaced, because the data now has a filter
  // tag on each row, which is what 15 announces.
  stream.params.predictor = 15;
  return Out::success(std::move(stream));
}

Result<FlateImageStream> encodeFlatePredicted(const PixelImage& image) {
  if (!image.valid()) return Result<FlateImageStream>::failure("invalid image");
  PredictorParams layout;
  layout.colors = image.components;
  layout.bitsPerComponent = 8;
  layout.columns = image.width;
  return encodeFlatePredicted(image.samples, layout);
}

Result<Bytes> decodeFlatePredicted(ByteView data, const PredictorParams& params, size_t maxOutput) {
  if (params.predictor != 1 && params.rowBytes() == 0)
    return Result<Bytes>::failure("invalid predictor parameters");
  // PNG rows carry a tag byte each, so the inflated data may be slightly larger than the samples.
  const size_t rows = params.predictor >= 10 ? maxOutput / std::max<size_t>(params.rowBytes(), 1) + 1 : 0;
  auto inflated = flateDecode(data, maxOutput > SIZE_MAX - rows ? SIZE_MAX : maxOutput + rows);
  // On failure the predictor is not undone, so for predicted data the partial value still holds
  // filtered bytes, not samples.
  if (!inflated.ok()) return inflated;
  return predictorDecode(inflated.value, params);
}

}  // namespace pdfopt
