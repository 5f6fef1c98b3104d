// The pixels of one image on their way through the recompressor, and the steps that change them:
// decoding, cropping, /Decode folding, resampling, colour reduction. Internal to the image
// pipeline; everything works on plain buffers.
#pragma once

#include "images/ImageRecompressor.h"

#include <cstdint>
#include <string>

namespace pdfopt::recompress {

// What the pixels are at each step, and what the dictionary will have to say about them.
struct Working {
  PixelImage image;
  ColorSpaceInfo space;
  OutputSpace outSpace = OutputSpace::Unchanged;
  IndexedBase indexedBase = IndexedBase::ImageSpace;
  bool decodeFolded = false;    // /Decode is applied in the samples and must be dropped
  bool bitonal = false;         // one bit per pixel: Gray 0/255 or indexes 0/1
  bool fromContinuous = false;  // became bitonal through colour reduction
  int losslessBpc = 8;          // depth that still holds every sample exactly
  bool lossySource = false;     // the samples came out of a lossy codec
  int jpegEighths = 8;          // a JPEG decoded at this many eighths of its size
  bool resampled = false;
  bool converted = false;
  bool cropped = false;
};

// A rewrite that keeps the stored stream, saying why.
ImageRewrite kept(const char* reason);

inline ByteView bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

ColorSpaceInfo deviceSpace(PixelModel model);
OutputSpace outputSpaceFor(PixelModel model);
IndexedBase indexedBaseFor(OutputSpace space);
int paletteComponents(PixelModel base);

// Applies /Decode to unit-range samples so they hold the colours themselves. False when the
// array cannot be folded (other ranges); image masks are never folded.
bool foldDecode(Working& w, const ImageDescription& d);

// Decodes the stored stream into pixels as the PDF filters would give them. A JPEG may come out
// scaled by 1/2, 1/4 or 1/8 when it stays at least minWidth x minHeight (0: full size).
bool decodeInto(ImageJob& job, int minWidth, int minHeight, Working& w);

// Keeps the part of a decoded image that `box` names in the stored image's pixels; a JPEG decoded
// at a reduced scale is cut at the same place, its boxes being aligned to whole blocks. d takes
// the size of the part.
bool cropDecoded(Working& w, ImageDescription& d, const PixelBox& box);

// Converts the pixels to the device space of `conversion` when the colour space allows it.
void convertColors(Working& w, const ImageDescription& d, ColorConversion conversion);

void resample(Working& w, const ImageDescription& d, int width, int height);

// An Indexed image that uses few of its entries gets a smaller palette when that lowers its depth.
void compactPalette(Working& w, const ImageDescription& d);

// All-gray RGB becomes gray, black and white becomes bitonal, few colours become a palette.
void reduceColors(Working& w, const ImageDescription& d);

// A rewrite describing the pixels as they are now (size, colour space, palette, /Decode); the
// caller adds the encoded data.
ImageRewrite describeResult(const Working& w);

}  // namespace pdfopt::recompress
