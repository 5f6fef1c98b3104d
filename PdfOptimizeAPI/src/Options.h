// Every setting a job carries, as the option setters of the C interface store them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace pdfopt {

// Compression codes; a mask has bit (1 << code) set for each allowed encoder.
enum CompressionCode : int {
  kRaw = 0,
  kJpeg = 1,
  kFlate = 2,
  kFlatePredictors = 3,
  kLzw = 5,
  kCcittG4 = 6,
  kJbig2 = 7,
  kJpeg2000 = 8,
  kMrc = 9,
  kKeepExisting = 10,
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

// The masks of profile 1 (the engine sets the same values).
inline constexpr int32_t kDefaultBitonalCompressions = maskOf({kKeepExisting, kJbig2, kCcittG4});
inline constexpr int32_t kDefaultContinuousCompressions = maskOf({kKeepExisting, kFlate, kJpeg});
inline constexpr int32_t kDefaultIndexedCompressions = maskOf({kKeepExisting, kFlatePredictors, kFlate});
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
