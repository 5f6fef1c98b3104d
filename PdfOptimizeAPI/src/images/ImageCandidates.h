// The encodings the recompressor tries for an image, and the checks a lossy one must pass.
// Internal to the image pipeline.
#pragma once

#include "images/ImageAnalysis.h"
#include "images/RowResampler.h"
#include "images/WorkingImage.h"

#include <optional>
#include <vector>

namespace pdfopt::recompress {

// The one check every lossy re-encode passes, whatever the stored filter: the source and the
// candidate, each reduced by area averaging (the downsampling filter) to the size the image covers
// at the profile's resolution (at most its own), must stay within `minSimilarity` there (colour
// SSIM). Downsampling alone therefore always passes; the check only decides the JPEG quality and
// chroma sampling.
struct QualityCheck {
  int width = 0, height = 0;
  double minSimilarity = 1;
  PixelImage reference;
  // The working pixels themselves when they are already at the check's size and stay so: no copy
  // of a large image is held for the check.
  const PixelImage* shared = nullptr;

  const PixelImage& image() const { return shared ? *shared : reference; }
  bool active() const { return image().valid(); }
  double similarity(const PixelImage& candidate) const;
};

// The similarity a lossy candidate must keep at the profile's resolution, by the class of profile
// its JPEG quality belongs to.
double minSimilarityFor(int quality);

// The check's size for an image whose stored pixels (after a crop) are sourceWidth x sourceHeight;
// 0 x 0 when the image is too small to be judged.
void qualityCheckSize(const ImageJob& job, int sourceWidth, int sourceHeight, int& width, int& height);

// The check against `source`, the pixels as the page shows them before they are downsampled (at most
// a DCT-scaled decode larger than the target); inactive when the image is too small to judge. With
// `sourceStays`, `source` outlives the check with the same pixels and is used without a copy.
QualityCheck qualityCheckFor(const ImageJob& job, int sourceWidth, int sourceHeight, const PixelImage& source,
                             bool sourceStays = false);

// CCITT G4, JBIG2 and 1-bit Flate, as the masks allow.
void addBitonalCandidates(std::vector<ImageRewrite>& out, const Working& w, const RecompressSettings& s,
                          size_t toBeat);

// Flate of the palette indexes at the depth they need.
void addIndexedCandidates(std::vector<ImageRewrite>& out, const Working& w, const ImageDescription& d,
                          const RecompressSettings& s, size_t toBeat);

// Flate candidates of continuous-tone pixels, at the depth that keeps every sample.
void addLosslessCandidates(std::vector<ImageRewrite>& out, const Working& w, const ImageDescription& d,
                           const RecompressSettings& s, size_t toBeat);

// The qualities the check may try, from the profile's up in steps to the highest.
std::vector<int> checkedQualities(int quality);

struct JpegChoice {
  ImageRewrite rewrite;
  bool holds = true;  // false: no quality held the check; this is the closest one smaller than toBeat
};

// The JPEG of the pixels at the first of checkedQualities(quality) that holds the check, 4:2:0
// chroma before full chroma at each quality. When none holds, the one closest to holding that is
// still smaller than `toBeat`: the profile's resolution applies whatever quality it needs. None
// when every trial is at least `toBeat`. Without an active check (page thumbnails, images too
// small to judge) a JPEG is taken at `quality` only from a lossy source or for a thumbnail.
std::optional<JpegChoice> jpegCandidate(const ImageJob& job, Working& w, const QualityCheck& check,
                                        int quality, size_t toBeat);

// A bitonal image that keeps its size goes to G4 or JBIG2 (the smaller) straight from its packed
// rows: unpacking to a byte per pixel would take eight times the memory for nothing.
ImageRewrite packedBitonalRewrite(const ImageJob& job);

}  // namespace pdfopt::recompress
