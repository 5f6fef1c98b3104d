// The encoders, decoders and resamplers the image pipeline calls, on plain buffers. All are
// safe to call from worker threads; none throws; failures come back as nullopt.
#pragma once

#include "codecs/PixelImage.h"
#include "images/ImageDescription.h"

#include <optional>
#include <string>

namespace pdfopt {

// Decodes a JPEG file. When minWidth/minHeight are given the decoder may scale down by 1/2, 1/4
// or 1/8 in the DCT domain as long as the result stays at least that large. Samples are as
// stored: Adobe-inverted CMYK stays inverted.
std::optional<PixelImage> decodeJpeg(const std::string& data, int minWidth = 0, int minHeight = 0);

// The IJG quality (1..100) whose luminance table is closest to the file's; -1 when unknown.
int estimateJpegQuality(const std::string& data);

// Baseline-compatible JPEG with optimised Huffman tables; 4:2:0 chroma below quality 90.
// Gray, RGB and CMYK (written with an Adobe marker, samples unchanged).
std::optional<std::string> encodeJpeg(const PixelImage& image, int quality);

// zlib stream at the highest level.
std::string deflateBytes(const std::string& data);

// PNG-predicted rows (one filter byte per row, chosen per row) for Flate with /Predictor 15.
std::string pngPredict(const std::string& packed, int columns, int colors, int bitsPerComponent, int rows);

// CCITT Group 4 data for packed 1-bit rows in which a 1 bit is a black pixel; decoding it with
// /K -1 and /BlackIs1 true gives the same rows back.
std::optional<std::string> encodeG4(const std::string& packedBlackIsOne, int width, int height);

// Area-averaging resample of an 8-bit image of any continuous model.
PixelImage resampleArea(const PixelImage& image, int width, int height);

// Nearest-neighbour resample; for palette images and colour-keyed images.
PixelImage resampleNearest(const PixelImage& image, int width, int height);

// Decoders for stored formats that are only opened to downsample or convert. Results hold the
// samples the PDF filter would produce (JBIG2 and CCITT: Gray, 0 or 255).
std::optional<PixelImage> decodeJpx(const std::string& data);
std::optional<PixelImage> decodeJbig2(const std::string& data, const std::string& globals, int width,
                                      int height);
std::optional<PixelImage> decodeCcitt(const std::string& data, const CcittParameters& params, int width,
                                      int height);

}  // namespace pdfopt
