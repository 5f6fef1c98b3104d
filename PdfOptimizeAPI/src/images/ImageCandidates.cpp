// The encoders tried for an image, and the checks on lossy results.
#include "images/ImageCandidates.h"

#include "images/ImageCodecs.h"
#include "images/SamplePacking.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace pdfopt::recompress {

namespace {

// The similarity a lossy candidate keeps at the profile's resolution, by class of profile (its
// JPEG quality): strong profiles promise a smaller file, light ones a closer copy. OPTIMISER.md
// states them.
constexpr int kLightFromQuality = 80;
constexpr int kMediumFromQuality = 60;
constexpr double kLightSimilarity = 0.98;
constexpr double kMediumSimilarity = 0.97;
constexpr double kStrongSimilarity = 0.90;
// Qualities tried above the profile's own until the check holds.
constexpr int kQualityStep = 5;
constexpr int kMaxQuality = 95;
// At 90 and above a JPEG keeps full chroma anyway.
constexpr int kFullChromaFrom = 90;
// Smaller images are too few pixels at the check's size to judge.
constexpr int kMinCheckSide = 8;
// The coders for 1-bit images, each behind its bit of the bitonal mask; the smallest result wins.
struct BitonalCoder {
  CompressionCode code;
  OutputFilter filter;
  const char* reason;
  std::optional<std::string> (*compress)(ByteView packed, int width, int height);
};
constexpr BitonalCoder kBitonalCoders[] = {
    {kCcittG4, OutputFilter::CcittG4, "ccitt g4", ccittG4Compress},
    {kJbig2, OutputFilter::Jbig2, "jbig2 generic", jbig2Compress},
};

// Flate forms are compared at a fast level; the full effort goes only to the winner, and not at all
// when even the fast result is this far above the stream it has to beat.
constexpr int kTrialFlateLevel = 1;
constexpr double kHopelessTrialRatio = 1.4;
// Level 9 (with both strategies) on tens of megabytes costs seconds for a percent; large data
// gets the default level.
constexpr size_t kFullEffortBelow = size_t{8} << 20;
constexpr int kLargeFlateLevel = 6;

// Samples packed at `bpc`; at 8 bits the image's own buffer serves as it is.
struct Packed {
  std::string storage;
  ByteView view;
};
Packed packedFor(const PixelImage& image, int bpc) {
  Packed p;
  if (bpc == 8) {
    p.view = ByteView(image.samples.data(), image.samples.size());
  } else {
    p.storage = packSamples(image, bpc);
    p.view = bytesOf(p.storage);
  }
  return p;
}

void addFlateCandidates(std::vector<ImageRewrite>& out, const Working& w, ByteView packed, int bpc,
                        bool plain, bool predicted, size_t toBeat, const char* reason) {
  if ((!plain && !predicted) ||
      packed.size() != packedRowBytes(w.image.width, w.image.components, bpc) * w.image.height)
    return;
  std::optional<std::string> filtered;
  if (predicted) filtered = pngFilterRows(packed, w.image.width, w.image.components, bpc);
  if (!filtered) predicted = false;
  // On large continuous-tone data the predictors always win; the plain trial is not worth its pass.
  if (predicted && plain && bpc == 8 && packed.size() > kFullEffortBelow) plain = false;
  if (!plain && !predicted) return;
  // One fast pass per form picks the form and tells whether the full effort can pay off.
  size_t trialPredicted = SIZE_MAX, trialPlain = SIZE_MAX;
  if (predicted)
    trialPredicted = flateCompress(bytesOf(*filtered), kTrialFlateLevel).value_or(std::string()).size();
  if (plain) trialPlain = flateCompress(packed, kTrialFlateLevel).value_or(std::string()).size();
  const bool usePredicted = predicted && trialPredicted <= trialPlain;
  if (std::min(trialPredicted, trialPlain) > toBeat * kHopelessTrialRatio) return;
  ByteView chosen = usePredicted ? bytesOf(*filtered) : packed;
  auto data = flateCompress(chosen, chosen.size() <= kFullEffortBelow ? 9 : kLargeFlateLevel);
  if (!data) return;
  ImageRewrite r = describeResult(w);
  r.bitsPerComponent = bpc;
  r.filter = OutputFilter::Flate;
  r.pngPredictor = usePredicted;
  r.predictorColors = w.image.components;
  r.data = std::move(*data);
  r.reason = reason;
  out.push_back(std::move(r));
}

// A JPEG decoded back, with the colours an inverted CMYK JPEG stands for.
std::optional<PixelImage> decodedColors(const EncodedJpeg& jpeg) {
  auto back = decodeJpegImage(jpeg.data);
  if (back && jpeg.needsInvertedDecode)
    for (auto& v : back->samples) v = static_cast<uint8_t>(255 - v);
  return back;
}

}  // namespace

double QualityCheck::similarity(const PixelImage& candidate) const {
  if (candidate.width == width && candidate.height == height) return channelSsim(candidate, image());
  return channelSsim(resampleArea(candidate, width, height), image());
}

double minSimilarityFor(int quality) {
  if (quality >= kLightFromQuality) return kLightSimilarity;
  if (quality >= kMediumFromQuality) return kMediumSimilarity;
  return kStrongSimilarity;
}

void qualityCheckSize(const ImageJob& job, int sourceWidth, int sourceHeight, int& width, int& height) {
  const double scale = job.checkDpi > 0 && job.sourceDpi > job.checkDpi ? job.checkDpi / job.sourceDpi : 1.0;
  width = std::max(1, static_cast<int>(std::lround(sourceWidth * scale)));
  height = std::max(1, static_cast<int>(std::lround(sourceHeight * scale)));
  // The candidate is never compared above its own size.
  if (job.targetWidth > 0 && job.targetHeight > 0) {
    width = std::min(width, job.targetWidth);
    height = std::min(height, job.targetHeight);
  }
  if (width < kMinCheckSide || height < kMinCheckSide) width = height = 0;
}

QualityCheck qualityCheckFor(const ImageJob& job, int sourceWidth, int sourceHeight, const PixelImage& source,
                             bool sourceStays) {
  QualityCheck check;
  qualityCheckSize(job, sourceWidth, sourceHeight, check.width, check.height);
  if (check.width == 0 || !source.valid() || check.width > source.width || check.height > source.height)
    return check;
  check.minSimilarity = minSimilarityFor(job.settings.quality);
  if (source.width != check.width || source.height != check.height)
    check.reference = resampleArea(source, check.width, check.height);
  else if (sourceStays)
    check.shared = &source;
  else
    check.reference = source;
  return check;
}

void addBitonalCandidates(std::vector<ImageRewrite>& out, const Working& w, const RecompressSettings& s,
                          size_t toBeat) {
  PixelImage bits = w.image;
  if (bits.model != PixelModel::Indexed)
    for (auto& v : bits.samples) v = v >= 128 ? 1 : 0;
  bits.model = PixelModel::Indexed;  // pack the values as they are
  const std::string packed = packSamples(bits, 1);
  for (const BitonalCoder& coder : kBitonalCoders) {
    if (!allows(s.bitonalMask, coder.code)) continue;
    if (auto data = coder.compress(bytesOf(packed), w.image.width, w.image.height)) {
      ImageRewrite r = describeResult(w);
      r.bitsPerComponent = 1;
      r.filter = coder.filter;
      r.data = std::move(*data);
      r.reason = coder.reason;
      out.push_back(std::move(r));
    }
  }
  bool flate = allows(s.bitonalMask, kFlate) || (w.fromContinuous && allows(s.continuousMask, kFlate));
  if (flate) addFlateCandidates(out, w, bytesOf(packed), 1, true, false, toBeat, "flate 1-bit");
}

void addIndexedCandidates(std::vector<ImageRewrite>& out, const Working& w, const ImageDescription& d,
                          const RecompressSettings& s, size_t toBeat) {
  int bpc =
      d.hasColorKeyMask
          ? d.bitsPerComponent
          : indexBits(static_cast<int>(w.image.palette.size() / paletteComponents(w.image.paletteBase)) - 1);
  if (w.outSpace == OutputSpace::Unchanged && !d.hasColorKeyMask) bpc = indexBits(d.colorSpace.hival);
  Packed packed = packedFor(w.image, bpc);
  addFlateCandidates(out, w, packed.view, bpc, allows(s.indexedMask, kFlate),
                     allows(s.indexedMask, kFlatePredictors), toBeat, "indexed flate");
}

void addLosslessCandidates(std::vector<ImageRewrite>& out, const Working& w, const ImageDescription& d,
                           const RecompressSettings& s, size_t toBeat) {
  int bpc = d.hasColorKeyMask ? d.bitsPerComponent : w.losslessBpc;
  bool plain = allows(s.continuousMask, kFlate);
  // Predictors serve line art and screenshots wherever Flate is allowed.
  bool predicted = allows(s.continuousMask, kFlatePredictors) || plain;
  Packed packed = packedFor(w.image, bpc);
  addFlateCandidates(out, w, packed.view, bpc, plain, predicted, toBeat, "flate");
}

std::vector<int> checkedQualities(int quality) {
  std::vector<int> qualities;
  for (int q = std::clamp(quality, 1, 100);; q = std::min(kMaxQuality, q + kQualityStep)) {
    qualities.push_back(q);
    if (q >= kMaxQuality) break;
  }
  return qualities;
}

std::optional<JpegChoice> jpegCandidate(const ImageJob& job, Working& w, const QualityCheck& check,
                                        int quality, size_t toBeat) {
  // CMYK is written inverted with its own /Decode, so it needs the colours themselves.
  if (w.image.model == PixelModel::Cmyk && !foldDecode(w, job.desc)) return std::nullopt;
  auto result = [&](EncodedJpeg& jpeg, bool holds) {
    ImageRewrite r = describeResult(w);
    r.bitsPerComponent = 8;
    r.filter = OutputFilter::Jpeg;
    r.data = std::move(jpeg.data);
    if (jpeg.needsInvertedDecode) r.decode = DecodeArray::InvertedCmyk;
    r.reason = "jpeg";
    return JpegChoice{std::move(r), holds};
  };
  if (!check.active()) {
    if (!w.lossySource && !job.thumbnail) return std::nullopt;
    std::optional<EncodedJpeg> jpeg = encodeJpegImage(w.image, quality);
    if (!jpeg || jpeg->data.size() >= toBeat) return std::nullopt;
    return result(*jpeg, true);
  }

  // One trial: encoded, too large, or encoded and judged.
  struct Trial {
    std::optional<EncodedJpeg> jpeg;
    bool tooLarge = false;
    double similarity = -1;
  };
  bool failed = false;
  // The closest trial that did not hold but is smaller than `toBeat`: taken when none holds, as
  // the resolution applies whatever the quality needed.
  std::optional<EncodedJpeg> closest;
  double closestSimilarity = -1;
  auto run = [&](int q, bool full) {
    Trial t;
    t.jpeg = encodeJpegImage(w.image, q, full);
    if (!t.jpeg) {
      failed = true;
      t.tooLarge = true;
      return t;
    }
    if (t.jpeg->data.size() >= toBeat) {
      t.tooLarge = true;
      return t;
    }
    auto back = decodedColors(*t.jpeg);
    if (back && back->width == w.image.width && back->height == w.image.height)
      t.similarity = check.similarity(*back);
    if (t.similarity < check.minSimilarity && t.similarity > closestSimilarity) {
      closestSimilarity = t.similarity;
      closest = *t.jpeg;
    }
    return t;
  };
  auto holds = [&](const Trial& t) { return !t.tooLarge && t.similarity >= check.minSimilarity; };

  // The qualities go up from the profile's; at each, 4:2:0 comes before full chroma, and the answer
  // is the first trial that holds in that order. Along one chroma sampling the similarity and the
  // size grow with the quality: the trials fail, then hold, then are too large (from the first too
  // large one up, all are). So the first one that does not fail is found by halving: it holds, or
  // none does. The profile's own quality is tried first, as it holds most often.
  const std::vector<int> qualities = checkedQualities(quality);
  const size_t n = qualities.size();
  // The first index in [from, to) whose trial does not fail (`to` when all fail); `held` takes
  // the encoding when that trial holds.
  auto firstNotFailing = [&](size_t from, size_t to, bool full, std::optional<EncodedJpeg>& held) {
    size_t lo = from, hi = to, heldAt = SIZE_MAX;
    bool probeLow = true;
    while (lo < hi && !failed) {
      const size_t mid = probeLow ? lo : lo + (hi - lo) / 2;
      probeLow = false;
      Trial t = run(qualities[mid], full);
      if (holds(t)) {
        held = std::move(t.jpeg);
        heldAt = mid;
        hi = mid;
      } else if (t.tooLarge) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    if (heldAt != lo) held.reset();
    return lo;
  };
  std::optional<EncodedJpeg> subsampled, fullChroma;
  const size_t first = firstNotFailing(0, n, false, subsampled);
  if (failed) return std::nullopt;
  // Full chroma only below the first 4:2:0 trial that does not fail, and below 90, where the
  // encoder keeps full chroma anyway.
  if (w.image.model == PixelModel::Rgb) {
    size_t end = first;
    while (end > 0 && qualities[end - 1] >= kFullChromaFrom) --end;
    const size_t found = firstNotFailing(0, end, true, fullChroma);
    if (failed) return std::nullopt;
    if (found < end && fullChroma) return result(*fullChroma, true);
  }
  if (first < n && subsampled) return result(*subsampled, true);
  if (closest) return result(*closest, false);
  return std::nullopt;
}

ImageRewrite packedBitonalRewrite(const ImageJob& job) {
  const ImageDescription& d = job.desc;
  const size_t rowBytes = packedRowBytes(d.width, 1, 1);
  if (job.samples.size() < rowBytes * d.height) return kept("image data cannot be decoded");
  ImageRewrite r = kept("no allowed encoder");
  for (const BitonalCoder& coder : kBitonalCoders) {
    if (!allows(job.settings.bitonalMask, coder.code)) continue;
    auto data = coder.compress(ByteView(job.samples.data(), job.samples.size()), d.width, d.height);
    if (!data || data->size() >= std::min(job.storedSize, r.rewrite ? r.data.size() : SIZE_MAX)) {
      if (!r.rewrite) r.reason = "new stream not smaller";
      continue;
    }
    r.rewrite = true;
    r.reason = coder.reason;
    r.data = std::move(*data);
    r.filter = coder.filter;
    r.width = d.width;
    r.height = d.height;
    r.bitsPerComponent = 1;
  }
  return r;
}

}  // namespace pdfopt::recompress
