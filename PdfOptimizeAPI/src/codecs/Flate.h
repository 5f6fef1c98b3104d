// zlib (Flate) compression and decompression of whole buffers.
#pragma once

#include "codecs/Bytes.h"

namespace pdfopt {

// A zlib stream of `data` at `level` (0..9, clamped). At level 9 it is compressed with memLevel 9
// under both the default and the filtered strategy and the smaller result is kept; filtered wins on
// predictor output, default on most other data.
Result<Bytes> flateEncode(ByteView data, int level = 9);

// Inflates a zlib stream. Fails past `maxOutput` bytes of output, on damaged data and on a
// stream that ends before its end marker; a failure keeps in `value` what was decoded before it.
Result<Bytes> flateDecode(ByteView data, size_t maxOutput = kMaxDecodedBytes);

}  // namespace pdfopt
