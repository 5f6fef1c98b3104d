// JPEG (DCT) encoding of gray, RGB and CMYK images for PDF image streams.
#pragma once

#include "codecs/Bytes.h"
#include "codecs/PixelImage.h"

namespace pdfopt {

struct JpegStream {
  Bytes data;
  // The CMYK samples are stored inverted behind an Adobe marker, as Adobe applications write
  // them; the image dictionary then needs /Decode [1 0 1 0 1 0 1 0].
  bool needsInvertedDecode = false;
};

enum class JpegScan { Sequential, Progressive };

// How RGB chroma is sampled: by quality (4:2:0 below 90, 4:4:4 from 90 up) or always at full
// resolution, for images whose colour detail would otherwise fall below what is looked at.
enum class JpegChroma { ByQuality, Full };

// Encodes a Gray, Rgb or Cmyk image at `quality` 0..100 (clamped; IJG scaling of the standard
// tables, 0 acting as 1) with optimised Huffman tables. RGB is stored as YCbCr, with 4:2:0 chroma
// subsampling below quality 90 and 4:4:4 from 90 up (always 4:4:4 with JpegChroma::Full); CMYK samples are
// stored inverted with an Adobe marker (transform 0). Sequential is the default: on camera photos progressive
// scans save only 0.5-2 % at quality 50-75 but take about 1.7 times as long to write and three times as long
// to decode. Lab, Indexed and invalid images fail.
Result<JpegStream> encodeJpeg(const PixelImage& image, int quality, JpegScan scan = JpegScan::Sequential,
                              JpegChroma chroma = JpegChroma::ByQuality);

}  // namespace pdfopt
