// The encoders tried for an image, and the checks on lossy results.
#include "images/ImageCandidates.h"

#include "images/ImageCodecs.h"
#include "images/SamplePacking.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pdfopt::recompress {

namespace {

// A JPEG candidate made from lossless pixels must keep this similarity at screen size, so text
// and drawings that slipped past the content test do not get ringing.
constexpr double kMinJpegSimilarity = 0.975;
constexpr double kScreenDpi = 100;
// A lossy image downsampled to a resolution above the screen's must look as before at screen
// size, seen the way viewers reduce images there; otherwise the stored stream stays.
constexpr double kMinScreenSimilarity = 0.97;
// Flate forms are compared at a fast level; the full effort goes only to the winner, and not at all
// when even the fast result is this far above the stream it has to beat.
constexpr int kTrialFlateLevel = 1;
constexpr double kHopelessTrialRatio = 1.4;
// Level 9 (with both strategies) on tens of megabytes costs seconds for a percent; large data
// gets the default level.
constexpr size_t kFullEffortBelow = size_t{8} << 20;
constexpr int kLargeFlateLevel = 6;

double similarityAtScreenSize(const PixelImage& source, const PixelImage& candidate, double resultDpi) {
  if (resultDpi > kScreenDpi) {
    double scale = kScreenDpi / resultDpi;
    int width = std::max(1, static_cast<int>(std::lround(source.width * scale)));
    int height = std::max(1, static_cast<int>(std::lround(source.height * scale)));
    if (width >= 8 && height >= 8)
      return lumaSsim(resampleArea(source, width, height), resampleArea(candidate, width, height));
  }
  return lumaSsim(source, candidate);
}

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

// A JPEG of the pixels that looks like the stored image at screen size; subsampled chroma is the
// first thing to show there, and full chroma costs less than the higher quality that would hide it.
// showsOnScreen is set when one was made but none passes.
std::optional<EncodedJpeg> jpegForScreen(const Working& w, const ScreenCheck& screen, int quality,
                                         bool& showsOnScreen) {
  std::optional<EncodedJpeg> jpeg = encodeJpegImage(w.image, quality);
  if (!jpeg || !screen.active()) return jpeg;
  auto passes = [&](const EncodedJpeg& candidate) {
    auto back = decodedColors(candidate);
    return back && screen.similarity(*back) >= kMinScreenSimilarity;
  };
  if (passes(*jpeg)) return jpeg;
  jpeg.reset();
  if (w.image.model == PixelModel::Rgb && quality < 90) {
    jpeg = encodeJpegImage(w.image, quality, true);
    if (jpeg && !passes(*jpeg)) jpeg.reset();
  }
  showsOnScreen = !jpeg;
  return jpeg;
}

}  // namespace

ScreenCheck screenCheckFor(const ImageJob& job, const PixelImage& source) {
  ScreenCheck check;
  const ImageDescription& d = job.desc;
  if (job.resultDpi <= kScreenDpi || job.sourceDpi <= job.resultDpi) return check;
  const double scale = kScreenDpi / job.sourceDpi;
  check.width = static_cast<int>(std::lround(d.width * scale));
  check.height = static_cast<int>(std::lround(d.height * scale));
  // Images that are a few pixels on screen are not worth the check.
  if (check.width < 8 || check.height < 8 || check.width > source.width || check.height > source.height)
    return check;
  check.reference = reduceByBlocks(source, check.width, check.height);
  return check;
}

void addBitonalCandidates(std::vector<ImageRewrite>& out, const Working& w, const RecompressSettings& s,
                          size_t toBeat) {
  PixelImage bits = w.image;
  if (bits.model != PixelModel::Indexed)
    for (auto& v : bits.samples) v = v >= 128 ? 1 : 0;
  bits.model = PixelModel::Indexed;  // pack the values as they are
  const std::string packed = packSamples(bits, 1);
  if (allows(s.bitonalMask, kCcittG4)) {
    if (auto g4 = ccittG4Compress(bytesOf(packed), w.image.width, w.image.height)) {
      ImageRewrite r = describeResult(w);
      r.bitsPerComponent = 1;
      r.filter = OutputFilter::CcittG4;
      r.data = std::move(*g4);
      r.reason = "ccitt g4";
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

JpegCandidate jpegCandidate(const ImageJob& job, Working& w, const ScreenCheck& screen, int quality) {
  JpegCandidate result;
  // CMYK is written inverted with its own /Decode, so it needs the colours themselves.
  if (w.image.model == PixelModel::Cmyk && !foldDecode(w, job.desc)) return result;
  std::optional<EncodedJpeg> jpeg = jpegForScreen(w, screen, quality, result.showsOnScreen);
  if (!jpeg) return result;
  bool faithful = w.lossySource || job.thumbnail;
  if (!faithful) {
    auto back = decodedColors(*jpeg);
    faithful = back && back->width == w.image.width && back->height == w.image.height &&
               similarityAtScreenSize(w.image, *back, job.resultDpi) >= kMinJpegSimilarity;
  }
  if (!faithful) return result;
  ImageRewrite r = describeResult(w);
  r.bitsPerComponent = 8;
  r.filter = OutputFilter::Jpeg;
  r.data = std::move(jpeg->data);
  if (jpeg->needsInvertedDecode) r.decode = DecodeArray::InvertedCmyk;
  r.reason = "jpeg";
  result.rewrite = std::move(r);
  return result;
}

ImageRewrite packedBitonalToG4(const ImageJob& job) {
  const ImageDescription& d = job.desc;
  if (!allows(job.settings.bitonalMask, kCcittG4)) return kept("no allowed encoder");
  const size_t rowBytes = packedRowBytes(d.width, 1, 1);
  if (job.samples.size() < rowBytes * d.height) return kept("image data cannot be decoded");
  auto g4 = ccittG4Compress(ByteView(job.samples.data(), job.samples.size()), d.width, d.height);
  if (!g4 || g4->size() >= job.storedSize) return kept("new stream not smaller");
  ImageRewrite r;
  r.rewrite = true;
  r.reason = "ccitt g4";
  r.data = std::move(*g4);
  r.filter = OutputFilter::CcittG4;
  r.width = d.width;
  r.height = d.height;
  r.bitsPerComponent = 1;
  return r;
}

}  // namespace pdfopt::recompress
