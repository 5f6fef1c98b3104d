// The PNG and TIFF row predictors of Flate and LZW image data.
#pragma once

#include "codecs/Bytes.h"

namespace pdfopt {

// The /DecodeParms values a predictor needs. `predictor` is 1 (none), 2 (TIFF) or 10..15 (PNG; the
// filter type is then read from each row's tag byte, whatever the value).
struct PredictorParams {
  int predictor = 1;
  int colors = 1;            // 1..32
  int bitsPerComponent = 8;  // 1, 2, 4, 8 or 16
  int columns = 1;           // samples per row, >= 1

  // Bytes of one row of samples (without a PNG tag byte), or 0 when a value is out of range.
  size_t rowBytes() const;
};

// PNG-filters rows of samples as for /Predictor 15: each row gets the filter (None, Sub, Up,
// Average, Paeth) whose output has the smallest sum of absolute signed byte values, and its tag
// byte in front. `rows` must hold whole rows; `params.predictor` is ignored.
Result<Bytes> pngPredictEncode(ByteView rows, const PredictorParams& params);

// Undoes the predictor `params.predictor` names. PNG input is tag byte plus row; an unknown tag
// byte fails, and so does a partial final row (value then keeps the whole rows before it). TIFF
// predictor 2 works on every depth; a partial final row is passed through unchanged.
Result<Bytes> predictorDecode(ByteView data, const PredictorParams& params);

}  // namespace pdfopt
