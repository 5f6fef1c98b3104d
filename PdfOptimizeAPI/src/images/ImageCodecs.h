// The encoders and decoders the image pipeline calls, on plain buffers: a thin layer over the
// codecs library in the pipeline's own terms. All are safe to call from
// worker threads; none throws; failures come back as nullopt.
#pragma once

#include "codecs/Bytes.h"
#include "codecs/PixelImage.h"
#include "images/ImageDescription.h"

#include <optional>
#include <string>

namespace pdfopt {

// Decodes a JPEG file. When minWidth/minHeight are given the decoder may scale down by a number of
// eighths in the DCT domain as long as the result stays at least that large; `eighths` then tells
// the scale used (8: none). Samples are as stored: Adobe-inverted CMYK stays inverted. Damaged
// data fails.
std::optional<PixelImage> decodeJpegImage(const std::string& data, int minWidth = 0, int minHeight = 0,
                                          int colorTransform = -1, int* eighths = nullptr);

// The IJG quality (1..100) closest to the file's quantisation tables; -1 when unknown.
int jpegQuality(const std::string& data);

struct EncodedJpeg {
  std::string data;
  // CMYK is stored inverted behind an Adobe marker: the dictionary needs /Decode [1 0 1 0 1 0 1 0]
  // and the samples given must be the colours themselves (no /Decode left to apply).
  bool needsInvertedDecode = false;
};

// Gray, RGB or CMYK at `quality`, optimised Huffman tables, 4:2:0 chroma below quality 90 unless
// fullChroma asks for 4:4:4.
std::optional<EncodedJpeg> encodeJpegImage(const PixelImage& image, int quality, bool fullChroma = false);

// zlib stream of `data`; level 9 also tries the filtered strategy and keeps the smaller.
std::optional<std::string> flateCompress(ByteView data, int level = 9);

// PNG-filtered rows (tag byte per row, chosen per row) of packed samples: the data under
// /Predictor 15 with these /Colors, /BitsPerComponent and /Columns.
std::optional<std::string> pngFilterRows(ByteView packed, int columns, int colors, int bitsPerComponent);

// CCITT Group 4 data for packed 1-bit rows; decoding it with /K -1 and the default /BlackIs1
// false gives the same bits back.
std::optional<std::string> ccittG4Compress(ByteView packed, int width, int height);

// A lossless JBIG2 generic region for packed 1-bit rows, as an embedded stream without globals;
// JBIG2Decode gives the same bits back.
std::optional<std::string> jbig2Compress(ByteView packed, int width, int height);

// Decoders for stored formats that are only opened to downsample or convert. Results hold the
// samples the PDF filter would produce (JBIG2 and CCITT: Gray, 0 or 255).
std::optional<PixelImage> decodeJpxImage(const std::string& data);
std::optional<PixelImage> decodeJbig2Image(const std::string& data, const std::string& globals);
std::optional<PixelImage> decodeCcittImage(const std::string& data, const CcittParams& params, int width,
                                           int height);

}  // namespace pdfopt
