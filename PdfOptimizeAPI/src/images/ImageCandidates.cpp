// The encoders tried for an image, and the checks on lossy results.
#include "images/ImageCandidates.h"

#include "images/ImageCodecs.h"
#include "images/SamplePacking.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <future>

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
// From this many samples on, the trials of the quality search may run several at once.
constexpr size_t kParallelSearchFrom = size_t{1} << 20;
// The samples the trials running at once may decode together.
constexpr size_t kParallelTrialBudget = size_t{64} << 20;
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

// One search along one chroma sampling: the first index in [from, to) whose trial does not fail
// (`to` when all fail), its encoding when it holds, and the closest trial that failed but is
// smaller than toBeat.
struct QualitySearch {
  size_t first = 0;
  std::optional<EncodedJpeg> held;
  std::optional<EncodedJpeg> closest;
  double closestSimilarity = -1;
  bool failed = false;  // the encoder failed
};

struct Trial {
  std::optional<EncodedJpeg> jpeg;  // none: the encoder failed
  bool tooLarge = false;
  double similarity = -1;
};

Trial runTrial(const PixelImage& pixels, const QualityCheck& check, int quality, bool fullChroma,
               size_t toBeat) {
  Trial t;
  t.jpeg = encodeJpegImage(pixels, quality, fullChroma);
  if (!t.jpeg) return t;
  if (t.jpeg->data.size() >= toBeat) {
    t.tooLarge = true;
    return t;
  }
  auto back = decodedColors(*t.jpeg);
  if (back && back->width == pixels.width && back->height == pixels.height)
    t.similarity = check.similarity(*back);
  return t;
}

// Halving, or with `probes` > 1 that many trials at once per round (on threads of their own), each
// round cutting the range into probes + 1 parts. The first round tries `from` itself.
QualitySearch searchQualities(const PixelImage& pixels, const QualityCheck& check,
                              const std::vector<int>& qualities, size_t from, size_t to, bool fullChroma,
                              size_t toBeat, size_t probes) {
  QualitySearch search;
  size_t lo = from, hi = to, heldAt = SIZE_MAX;
  bool firstRound = true;
  while (lo < hi) {
    std::vector<size_t> at;
    for (size_t j = 0; j < probes; ++j) {
      const size_t i = firstRound ? lo + (hi - lo) * j / probes : lo + (hi - lo) * (j + 1) / (probes + 1);
      if (i < hi && (at.empty() || i > at.back())) at.push_back(i);
    }
    firstRound = false;
    std::vector<std::future<Trial>> others;
    for (size_t k = 1; k < at.size(); ++k)
      others.push_back(std::async(std::launch::async, runTrial, std::cref(pixels), std::cref(check),
                                  qualities[at[k]], fullChroma, toBeat));
    std::vector<Trial> trials;
    trials.push_back(runTrial(pixels, check, qualities[at[0]], fullChroma, toBeat));
    for (auto& f : others) trials.push_back(f.get());
    // In rising order: failures move the start up, the first that holds or is too large ends the
    // range there.
    for (size_t k = 0; k < at.size(); ++k) {
      Trial& t = trials[k];
      if (!t.jpeg) {
        search.failed = true;
        return search;
      }
      if (t.tooLarge) {
        hi = at[k];
        break;
      }
      if (t.similarity >= check.minSimilarity) {
        search.held = std::move(t.jpeg);
        heldAt = hi = at[k];
        break;
      }
      if (t.similarity > search.closestSimilarity) {
        search.closestSimilarity = t.similarity;
        search.closest = std::move(t.jpeg);
      }
      lo = at[k] + 1;
    }
  }
  search.first = lo;
  if (heldAt != lo) search.held.reset();
  return search;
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

  // The qualities go up from the profile's; at each, 4:2:0 comes before full chroma, and the answer
  // is the first trial that holds in that order. Along one chroma sampling the similarity and the
  // size grow with the quality: the trials fail, then hold, then are too large (from the first too
  // large one up, all are). So the first one that does not fail is found by halving: it holds, or
  // none does. The profile's own quality is tried first, as it holds most often.
  const std::vector<int> qualities = checkedQualities(quality);
  const size_t n = qualities.size();
  // Full chroma is tried below 90 only: from there the encoder keeps it anyway.
  size_t fullChromaEnd = 0;
  if (w.image.model == PixelModel::Rgb)
    while (fullChromaEnd < n && qualities[fullChromaEnd] < kFullChromaFrom) ++fullChromaEnd;
  const PixelImage& pixels = w.image;
  // A large image runs its trials on the threads the pipeline leaves it: the full-chroma search
  // beside the 4:2:0 one, each with several trials per round, so that a photo alone in its file
  // does not wait on one core. Each trial holds its own decoded copy: as many at once as the
  // budget holds.
  const size_t samples = pixels.samples.size();
  const int threads =
      samples >= kParallelSearchFrom
          ? static_cast<int>(std::clamp<size_t>(kParallelTrialBudget / samples, 1,
                                                static_cast<size_t>(std::max(1, job.trialThreads))))
          : 1;
  const bool fullBeside = fullChromaEnd > 0 && threads >= 2;
  const size_t fullProbes = fullBeside ? static_cast<size_t>(std::max(1, threads / 3)) : 1;
  const size_t subsampledProbes =
      static_cast<size_t>(std::max(1, threads - (fullBeside ? static_cast<int>(fullProbes) : 0)));
  std::future<QualitySearch> parallel;
  if (fullBeside)
    parallel = std::async(std::launch::async, [&] {
      return searchQualities(pixels, check, qualities, 0, fullChromaEnd, true, toBeat, fullProbes);
    });
  auto subsampled = searchQualities(pixels, check, qualities, 0, n, false, toBeat, subsampledProbes);
  if (subsampled.failed) {
    if (parallel.valid()) parallel.wait();
    return std::nullopt;
  }
  // Full chroma only matters below the first 4:2:0 step that does not fail. On a large image both
  // searches run at once, the second over all its steps, and only its answer below that step counts.
  std::optional<QualitySearch> full;
  if (fullChromaEnd > 0) {
    if (parallel.valid()) {
      full = parallel.get();
    } else {
      full = searchQualities(pixels, check, qualities, 0, std::min(subsampled.first, fullChromaEnd), true,
                             toBeat, 1);
    }
    if (full->failed) return std::nullopt;
    if (full->first < std::min(subsampled.first, fullChromaEnd) && full->held)
      return result(*full->held, true);
  }
  if (subsampled.held) return result(*subsampled.held, true);
  // None holds: the closest below toBeat of all trials, as the resolution applies whatever the
  // quality needed.
  QualitySearch* closest = &subsampled;
  if (full && full->closestSimilarity > closest->closestSimilarity) closest = &*full;
  if (closest->closest) return result(*closest->closest, false);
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
