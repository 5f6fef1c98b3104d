// What an image XObject's dictionary says about its samples, read into plain values so worker
// threads can use it without touching qpdf objects.
#pragma once

#include "codecs/CcittFax.h"
#include "codecs/PixelImage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QPDFObjectHandle;

namespace pdfopt {

enum class ColorFamily {
  DeviceGray,
  DeviceRgb,
  DeviceCmyk,
  CalGray,
  CalRgb,
  Lab,
  IccBased,
  Indexed,
  Separation,
  DeviceN,
  Unknown,
};

// A colour space as far as the image pipeline needs it. For Indexed, the base fields describe
// the palette's space and `palette` holds (hival + 1) * baseComponents 8-bit samples.
struct ColorSpaceInfo {
  ColorFamily family = ColorFamily::Unknown;
  int components = 0;      // samples per pixel in the image data
  bool unitRange = false;  // every component ranges over 0..1, so a Decode array can be folded
  std::vector<uint8_t> iccProfile;
  double labRange[4] = {-100, 100, -100, 100};  // Lab (or an Indexed Lab base): a and b ranges

  ColorFamily baseFamily = ColorFamily::Unknown;
  int baseComponents = 0;
  bool baseUnitRange = false;
  int hival = -1;
  std::vector<uint8_t> palette;

  bool known() const { return family != ColorFamily::Unknown && components > 0; }
  // The pixel layout the samples take in a PixelImage.
  PixelModel model() const;
  // Whether the samples are colours of a gray, RGB or CMYK kind (so they can be tested for gray
  // or converted); tints of Separation/DeviceN and Lab values are not.
  bool deviceLike() const;
  PixelModel baseModel() const;
};

// How the stored stream is encoded, after any plain-transfer filters.
enum class StoredEncoding {
  Samples,  // decodable by qpdf into raw samples (none, Flate, LZW, RunLength, ASCII filters)
  Jpeg,     // DCTDecode alone: the stream is a JPEG file
  Jpx,      // JPXDecode alone
  Jbig2,    // JBIG2Decode alone
  Ccitt,    // CCITTFaxDecode alone
  Other,    // a chain qpdf can only decode in full (e.g. ASCII85 + DCT), or unknown filters
};

enum class ImageClass { Bitonal, Monochrome, Color, Other };

struct ImageDescription {
  int width = 0;
  int height = 0;
  int bitsPerComponent = 0;
  bool imageMask = false;
  ColorSpaceInfo colorSpace;   // unknown for image masks and for JPX without /ColorSpace
  bool hasColorSpace = false;  // the dictionary names a colour space
  std::vector<double> decode;  // as given; empty when absent
  StoredEncoding encoding = StoredEncoding::Other;
  std::vector<std::string> filters;
  CcittParams ccitt;
  int colorTransform = -1;        // DCTDecode /ColorTransform; -1 when absent
  bool hasColorKeyMask = false;   // /Mask is an array of colour ranges
  bool hasStencilMask = false;    // /Mask is an image stream
  bool hasSoftMask = false;       // /SMask stream
  bool softMaskHasMatte = false;  // the soft mask carries /Matte (colours are pre-blended)
  int smaskInData = 0;            // JPX only
  bool isSoftMaskImage = false;   // this image is some image's soft mask (from the use map)

  // Whether the dictionary describes samples the pipeline can interpret.
  bool supported() const;
  int components() const { return imageMask ? 1 : colorSpace.components; }
  bool isIndexed() const { return !imageMask && colorSpace.family == ColorFamily::Indexed; }
  bool isBitonal() const;
  // The class that picks the downsampling settings.
  ImageClass imageClass() const;
  // Whether /Decode differs from the identity mapping of the sample values.
  bool hasNonDefaultDecode() const;
};

// Whether the object is an image XObject stream (/Subtype /Image).
bool isImageStream(QPDFObjectHandle object);

// Reads the dictionary (and the small streams it refers to: ICC profile, palette) of an image
// XObject. Never throws; problems leave the description unsupported.
ImageDescription describeImage(QPDFObjectHandle image);

// Parses a colour space object. Unknown or malformed spaces give family Unknown.
ColorSpaceInfo describeColorSpace(QPDFObjectHandle space);

}  // namespace pdfopt
