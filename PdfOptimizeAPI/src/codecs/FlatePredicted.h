// Flate image streams with PNG predictors: the encoder for lossless images and the matching
// decoder for Flate with either predictor.
#pragma once

#include "codecs/Bytes.h"
#include "codecs/PixelImage.h"
#include "codecs/Predictors.h"

namespace pdfopt {

// A Flate stream and the /DecodeParms it needs (Predictor 15, Colors, BitsPerComponent, Columns).
struct FlateImageStream {
  Bytes data;
  PredictorParams params;
};

// PNG-filters `rows` (packed samples, whole rows, as `layout` describes) with the per-row
// adaptive choice and compresses them with flateEncode at level 9.
Result<FlateImageStream> encodeFlatePredicted(ByteView rows, const PredictorParams& layout);

// The same for the 8-bit samples of an image (Colors = components, BitsPerComponent 8).
Result<FlateImageStream> encodeFlatePredicted(const PixelImage& image);

// Inflates `data` and undoes the predictor of `params` (1, 2 or 10..15). Fails like flateDecode
// and predictorDecode do.
Result<Bytes> decodeFlatePredicted(ByteView data, const PredictorParams& params,
                                   size_t maxOutput = kMaxDecodedBytes);

}  // namespace pdfopt
