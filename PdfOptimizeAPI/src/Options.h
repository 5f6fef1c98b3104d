// Every setting a job carries, as the option setters of the C interface store them.
#pragma once

#include <PdfOptimizeAPI.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace pdfopt {

// The C interface's compression codes under the names the library's code uses.
enum CompressionCode : int {
  kRaw = PdfOptimizeCompressionRaw,
  kJpeg = PdfOptimizeCompressionJpeg,
  kFlate = PdfOptimizeCompressionFlate,
  kFlatePredictors = PdfOptimizeCompressionFlatePredictors,
  kLzw = PdfOptimizeCompressionLzw,
  kCcittG4 = PdfOptimizeCompressionCcittG4,
  kJbig2 = PdfOptimizeCompressionJbig2,
  kJpeg2000 = PdfOptimizeCompressionJpeg2000,
  kMrc = PdfOptimizeCompressionMrc,
  kKeepExisting = PdfOptimizeCompressionKeepExisting,
};

constexpr bool allows(int32_t mask, CompressionCode code) {
  return (mask >> code) & 1;
}

// The mask that allows exactly these encoders.
constexpr int32_t maskOf(std::initializer_list<CompressionCode> codes) {
  int32_t mask = 0;
  for (CompressionCode code : codes) mask |= int32_t{1} << code;
  return mask;
}

// The masks of profile 1.
inline constexpr int32_t kDefaultBitonalCompressions = PDF_OPTIMIZE_DEFAULT_BITONAL_COMPRESSIONS;
inline constexpr int32_t kDefaultContinuousCompressions = PDF_OPTIMIZE_DEFAULT_CONTINUOUS_COMPRESSIONS;
inline constexpr int32_t kDefaultIndexedCompressions = PDF_OPTIMIZE_DEFAULT_INDEXED_COMPRESSIONS;
static_assert(kDefaultBitonalCompressions == 1216 && kDefaultContinuousCompressions == 1030 &&
              kDefaultIndexedCompressions == 1036);

enum class ColorConversion : uint32_t { Keep = 0, Rgb = 1, Cmyk = 2, Gray = 3 };

// Strip mask bits.
enum StripBits : uint32_t {
  kStripThreads = 1,
  kStripMetadata = 2,
  kStripPieceInfo = 4,
  kStripStructureTree = 8,
  kStripThumbnails = 16,
  kStripSpiderInfo = 32,
  kStripAlternateImages = 64,
  kStripFlattenFormFields = 128,
  kStripLinkAnnotations = 256,
  kStripFlattenOtherAnnotations = 512,
  kStripOutputIntents = 1024,
};

// Resolution pair of one image class: images above threshold are resampled to resolution.
// A value <= 0 turns downsampling of the class off.
struct Downsampling {
  float resolution = 0;
  float threshold = 0;
  bool applies(double effectiveDpi) const {
    return resolution > 0 && threshold > 0 && effectiveDpi > threshold && effectiveDpi > resolution;
  }
};

struct Options {
  // Defaults are those of profile 1 (see Options::libraryDefaults()).
  int32_t imageQuality = 75;
  ColorConversion colorConversion = ColorConversion::Keep;
  Downsampling bitonal{300, 450};
  Downsampling color{150, 225};
  Downsampling monochrome{150, 225};
  Downsampling other{150, 225};
  bool clipImages = true;
  bool reduceColorComplexity = true;
  bool forceRecompression = false;
  int32_t bitonalCompressions = kDefaultBitonalCompressions;
  int32_t continuousCompressions = kDefaultContinuousCompressions;
  int32_t indexedCompressions = kDefaultIndexedCompressions;
  int32_t forceCompressionTypes = 0;
  int32_t ditheringMode = 0;
  // The mixed raster settings are stored only; they hold one code each, not masks.
  int32_t mrcLayerCompression = kJpeg2000;
  float mrcLayerResolution = 70;
  int32_t mrcMaskCompression = kCcittG4;
  int32_t mrcLayerQuality = 20;
  bool mrcRecognizePictures = true;
  int32_t mrcPictCompression = kJpeg;
  bool removeImages = false;
  bool convertToCFF = true;
  bool mergeEmbeddedFonts = true;
  bool removeStandardFonts = false;
  bool subsetFonts = true;
  bool optimizeResources = true;
  bool removeRedundantObjects = true;
  bool linearize = false;
  bool autoLinearize = false;
  uint32_t strip = kStripPieceInfo | kStripAlternateImages;  // 68

  static Options libraryDefaults() { return Options{}; }
};

}  // namespace pdfopt
