// The encodings the recompressor tries for an image, and the checks a lossy one must pass.
// Internal to the image pipeline.
#pragma once

#include "images/ImageAnalysis.h"
#include "images/RowResampler.h"
#include "images/WorkingImage.h"

#include <optional>
#include <vector>

namespace pdfopt::recompress {

// The stored image as a viewer shows it at screen size, kept while it is downsampled and
// re-encoded so every step can be compared with it. Only for lossy sources reduced to a
// resolution above the screen's: there, downsampling is meant not to show.
struct ScreenCheck {
  int width = 0, height = 0;
  PixelImage reference;

  bool active() const { return reference.valid(); }
  double similarity(const PixelImage& image) const {
    return channelSsim(reduceByBlocks(image, width, height), reference);
  }
};

ScreenCheck screenCheckFor(const ImageJob& job, const PixelImage& source);

// CCITT G4 and 1-bit Flate, as the masks allow.
void addBitonalCandidates(std::vector<ImageRewrite>& out, const Working& w, const RecompressSettings& s,
                          size_t toBeat);

// Flate of the palette indexes at the depth they need.
void addIndexedCandidates(std::vector<ImageRewrite>& out, const Working& w, const ImageDescription& d,
                          const RecompressSettings& s, size_t toBeat);

// Flate candidates of continuous-tone pixels, at the depth that keeps every sample.
void addLosslessCandidates(std::vector<ImageRewrite>& out, const Working& w, const ImageDescription& d,
                           const RecompressSettings& s, size_t toBeat);

// A JPEG of the pixels at `quality` that passes the checks: at screen size against the stored
// image (a lossy source reduced above screen resolution), then, for pixels that were exact, at
// the resolution the result is drawn at. `showsOnScreen` is set when no JPEG passes the screen
// check: the stored stream should then stay.
struct JpegCandidate {
  std::optional<ImageRewrite> rewrite;
  bool showsOnScreen = false;
};
JpegCandidate jpegCandidate(const ImageJob& job, Working& w, const ScreenCheck& screen, int quality);

// A bitonal image that keeps its size goes to G4 straight from its packed rows: unpacking to a
// byte per pixel would take eight times the memory for nothing.
ImageRewrite packedBitonalToG4(const ImageJob& job);

}  // namespace pdfopt::recompress
