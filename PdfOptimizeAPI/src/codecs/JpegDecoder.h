// JPEG (DCT) decoding of PDF image streams, and what their headers say.
#pragma once

#include "codecs/Bytes.h"
#include "codecs/PixelImage.h"

namespace pdfopt {

struct JpegInfo {
  int width = 0;
  int height = 0;
  int components = 0;  // 1, 3 or 4
  PixelModel model = PixelModel::Gray;
  bool progressive = false;
  bool adobeMarker = false;  // an APP14 "Adobe" marker is present
  int adobeTransform = -1;   // its transform (0 none, 1 YCbCr, 2 YCCK); -1 without marker
  // Adobe applications store CMYK inverted behind their marker; in a PDF the image's /Decode
  // array says whether it is, so this is a hint for images without one.
  bool adobeInverted = false;
  Bytes iccProfile;  // assembled from APP2 ICC_PROFILE markers; empty if none
};

struct JpegDecodeOptions {
  // The PDF /ColorTransform of the stream's /DecodeParms: 0 or 1; -1 when absent. An Adobe marker
  // takes precedence, as PDF requires.
  int colorTransform = -1;
  // Decode at scaleEighths / 8 of the size (1 to 8; 8: full size; each side rounded up), which
  // libjpeg does in the DCT domain far faster than a full decode followed by a downscale.
  int scaleEighths = 8;
  // Whether data libjpeg reports as corrupt (it then fills in gray) still counts as decoded.
  bool acceptDamaged = false;
};

struct JpegImage {
  PixelImage image;  // samples as the DCTDecode filter delivers them (CMYK possibly inverted)
  JpegInfo info;
};

// A side of `side` pixels decoded at eighths / 8.
constexpr int scaledJpegSide(int side, int eighths) {
  return static_cast<int>((static_cast<long long>(side) * eighths + 7) / 8);
}

// Reads the header only. Fails on data that is not a JPEG stream.
Result<JpegInfo> readJpegInfo(ByteView data);

// Decodes a baseline or progressive 8-bit JPEG with 1, 3 or 4 components; 3 become RGB (YCbCr
// converted), 4 become CMYK (YCCK converted) with the samples as stored. The ICC profile, when any,
// is copied into image.iccProfile too. Fails on malformed and (by default) on damaged data, and on
// images larger than kMaxDecodedBytes.
Result<JpegImage> decodeJpeg(ByteView data, const JpegDecodeOptions& options = {});

}  // namespace pdfopt
