// Estimating the IJG quality setting a JPEG stream was encoded at, from its quantisation tables.
#pragma once

#include "codecs/Bytes.h"

namespace pdfopt {

// The quality 1..100 whose IJG-scaled standard tables come closest to the stream's luminance (and,
// when present, chrominance) quantisation tables; for tables the IJG library wrote this is the
// exact setting, for other encoders a comparable one. -1 when the data holds no readable DQT
// marker before its first scan.
int estimateJpegQuality(ByteView data);

}  // namespace pdfopt
