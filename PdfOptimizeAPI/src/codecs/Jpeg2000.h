// JPEG 2000 (JPXDecode) decoding through openjpeg, from memory.
#pragma once

#include "codecs/Bytes.h"
#include "codecs/PixelImage.h"

namespace pdfopt {

struct Jpeg2000Image {
  PixelImage image;             // Gray, Rgb (sYCC converted) or Cmyk, 8 bits per sample
  Bytes alpha;                  // width * height opacity samples when the data has an alpha channel
  int bitsPerComponent = 0;     // precision of the first colour component as stored
  bool colorSpecified = false;  // the data names its colour space (JP2 colr box); else by count
};

struct Jpeg2000DecodeOptions {
  // Resolution levels to leave out: each halves both sides, far faster than a full decode
  // followed by a downscale. Fails when the data has fewer levels.
  int reduceLevels = 0;
};

// Decodes a JPEG 2000 codestream (FF 4F FF 51) or JP2 file (signature box). Palettes are applied;
// precisions other than 8 are scaled to 8 bits (signed samples shifted to unsigned); subsampled
// components are replicated to the full grid. One colour component gives Gray, three RGB, four
// CMYK; an alpha channel (by definition box, or a fourth component of RGB, a second of gray)
// goes to `alpha`. An embedded ICC profile is copied to image.iccProfile. Fails on malformed
// data, unsupported colour spaces (e-sYCC, other component counts) and images larger than
// kMaxDecodedBytes.
Result<Jpeg2000Image> decodeJpeg2000(ByteView data, const Jpeg2000DecodeOptions& options = {});

}  // namespace pdfopt
