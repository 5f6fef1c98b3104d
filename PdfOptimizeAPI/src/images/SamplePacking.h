// Conversion between PDF image sample data (1 to 16 bits per component, rows padded to whole
// bytes) and the 8-bit PixelImage the pipeline works on.
#pragma once

#include "codecs/PixelImage.h"
#include "images/ImageDescription.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace pdfopt {

// Unpacks decoded sample data as the description gives it. Gray/colour samples are scaled to
// 0..255 (16 bits keep their high byte) and stay raw: a /Decode array still applies to them.
// Indexed samples become palette indexes with /Decode applied and clamped to hival. Image masks
// and other 1-bit single-channel images give 0 or 255 per pixel, raw. Returns false when the
// data is shorter than the dimensions need.
bool unpackSamples(const ImageDescription& d, const uint8_t* data, size_t size, PixelImage& out);

// Unpacks rows one at a time, as unpackSamples does, for data that arrives as a stream.
class RowUnpacker {
 public:
  explicit RowUnpacker(const ImageDescription& d);
  bool valid() const { return m_valid; }
  size_t packedRowBytes() const { return m_inRow; }
  size_t samplesPerRow() const { return m_samplesPerRow; }
  void unpack(const uint8_t* packed, uint8_t* out) const;

 private:
  bool m_valid = false;
  bool m_indexed = false;
  int m_bpc = 8;
  size_t m_inRow = 0;
  size_t m_samplesPerRow = 0;
  uint8_t m_table[256] = {};
};

// The PixelImage fields (size, model, palette) for an image of this description, without samples.
PixelImage imageShell(const ImageDescription& d);

// Bytes per packed row at the given depth.
size_t packedRowBytes(int width, int components, int bitsPerComponent);

// Packs an 8-bit image at bitsPerComponent (1, 2, 4, 8 or 16; other depths give ""). Gray/colour
// samples are scaled back from 0..255; Indexed samples are written as they are (they must fit).
std::string packSamples(const PixelImage& image, int bitsPerComponent);

// Smallest depth holding indexes 0..hival.
int indexBits(int hival);

}  // namespace pdfopt
