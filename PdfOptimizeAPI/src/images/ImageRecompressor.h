// The work done for one image on a worker thread: decode, convert, resample, reduce, try the
// allowed encoders and pick the smallest result. Works on plain buffers only.
#pragma once

#include "Options.h"
#include "images/ImageDescription.h"
#include "images/PixelBox.h"
#include "images/RowResampler.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pdfopt {

struct RecompressSettings {
  int quality = 75;
  int32_t continuousMask = kDefaultContinuousCompressions;
  int32_t indexedMask = kDefaultIndexedCompressions;
  int32_t bitonalMask = kDefaultBitonalCompressions;
  bool reduceColorComplexity = true;
  bool forceRecompression = false;
  ColorConversion conversion = ColorConversion::Keep;
  // Metadata the image data carries for other applications (JP2 XML and UUID boxes) may go.
  bool dropImageMetadata = false;
};

struct ImageJob {
  ImageDescription desc;
  std::string stored;            // the stream's data as stored, for JPEG, JPX, JBIG2 and CCITT
  size_t storedSize = 0;         // length of the stored data: what a rewrite has to beat
  std::vector<uint8_t> samples;  // decoded sample data, when haveSamples
  bool haveSamples = false;
  // Already decoded and resampled to the target size while the stream was read (large images);
  // samples raw as the stream holds them, bitonal ones not yet thresholded.
  std::optional<PixelImage> prepared;
  std::string jbig2Globals;
  int targetWidth = 0;  // size after downsampling; 0 (or the image's size) for none
  int targetHeight = 0;
  // Resolution of the stored image on its largest drawing; 0 when unknown.
  double sourceDpi = 0;
  // The profile's resolution for the image's class: lossy candidates are compared with the source
  // at the size the image covers there. 0: at the target size.
  double checkDpi = 0;
  // The part of the image to keep, in its pixels; the target size is that of the part. The
  // result is a crop or nothing: a rewrite without it is never made instead.
  std::optional<PixelBox> crop;
  bool cropAppliedWhileRead = false;  // `prepared` holds the part already (desc gives its size)
  // A page thumbnail: a preview no content draws. It is re-encoded at the target quality without
  // the quality check of drawn images.
  bool thumbnail = false;
  // Threads the JPEG quality search of a large image may keep busy at once: more than one when the
  // document has fewer images than the pipeline has threads.
  int trialThreads = 1;
  RecompressSettings settings;
};

// Stored: the stream keeps its filters, parameters and dictionary; only the data changes.
enum class OutputFilter { None, Flate, Jpeg, CcittG4, Jbig2, Stored };

enum class OutputSpace {
  Unchanged,  // the dictionary's /ColorSpace stays (absent for image masks)
  DeviceGray,
  DeviceRgb,
  DeviceCmyk,
  Indexed,  // [/Indexed base hival palette], base from indexedBase
};

enum class DecodeArray {
  Keep,          // the samples are raw: /Decode still applies
  Remove,        // /Decode is folded into the samples
  InvertedCmyk,  // [1 0 1 0 1 0 1 0]: a CMYK JPEG stored inverted
};

enum class IndexedBase { ImageSpace, OriginalIndexedBase, DeviceGray, DeviceRgb, DeviceCmyk };

struct ImageRewrite {
  bool rewrite = false;     // false: keep the stream as it is
  const char* reason = "";  // why it was kept or how it was rewritten (for tests and logs)
  std::string data;
  OutputFilter filter = OutputFilter::None;
  bool pngPredictor = false;  // Flate with /Predictor 15
  int predictorColors = 1;
  int width = 0;
  int height = 0;
  int bitsPerComponent = 8;
  OutputSpace space = OutputSpace::Unchanged;
  IndexedBase indexedBase = IndexedBase::ImageSpace;
  std::vector<uint8_t> palette;
  int hival = 0;
  DecodeArray decode = DecodeArray::Keep;
  bool downsampled = false;
  bool colorConverted = false;
  bool cropped = false;  // the job's crop is applied
};

// Takes the job by value: its buffers are released as soon as they are no longer needed.
ImageRewrite recompressImage(ImageJob job);

// How an image of this description is resampled: palettes and colour-keyed images by nearest
// neighbour (no new colours), everything else by area averaging.
ResampleMode resampleModeFor(const ImageDescription& d);

}  // namespace pdfopt
