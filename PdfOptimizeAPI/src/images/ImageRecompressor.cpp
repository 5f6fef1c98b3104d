// One image through the recompressor's steps: whether the stored stream is opened at all; its
// pixels decoded, cropped and converted; downsampled and reduced; the candidates encoded; the
// smallest chosen.
#include "images/ImageRecompressor.h"

#include "images/ImageAnalysis.h"
#include "images/ImageCandidates.h"
#include "images/ImageCodecs.h"
#include "images/ImageColorConversion.h"
#include "images/WorkingImage.h"

#include "codecs/Jpeg2000Boxes.h"

#include <algorithm>
#include <optional>

namespace pdfopt {

namespace {

using namespace recompress;

// Stored JPEGs are re-encoded for quality alone only when clearly above the target.
constexpr int kJpegQualityMargin = 10;
// A lossy image downsampled to a resolution above the screen's must look as before at screen
// size; otherwise the stored stream stays.
constexpr double kMinScreenSimilarity = 0.97;

// JPEG 2000 data coded with the reversible wavelet holds its pixels exactly (unless layers were
// cut): like samples, it may be re-encoded wherever another encoder does better. Not when its
// samples are wider than the 8 bits decoding gives.
bool isExactJpx(const std::string& stored) {
  auto coding = readJpeg2000Coding(bytesOf(stored));
  return coding && coding->reversible && coding->maxPrecision <= 8 && !coding->signedSamples;
}

// A JPEG 2000 stream that stays: without its metadata boxes when the settings let them go.
ImageRewrite keptJpx(const ImageJob& job, const char* reason) {
  if (job.desc.encoding == StoredEncoding::Jpx && job.settings.dropImageMetadata) {
    if (auto trimmed = withoutJpeg2000MetadataBoxes(bytesOf(job.stored))) {
      ImageRewrite r;
      r.rewrite = true;
      r.reason = "jpx without metadata boxes";
      r.filter = OutputFilter::Stored;
      r.width = job.desc.width;
      r.height = job.desc.height;
      r.data.assign(trimmed->begin(), trimmed->end());
      return r;
    }
  }
  return kept(reason);
}

// What the stored stream is opened for.
struct OpenPlan {
  bool crop = false;                      // the crop is still to be cut out of the decoded pixels
  int sourceWidth = 0, sourceHeight = 0;  // the size of the stored pixels once cropped
  bool downsample = false;
  bool colorChangeAllowed = false;
  bool convert = false;
  int jpegTarget = 75;
  bool exactJpx = false;
};

// What rules a rewrite out whatever the settings; null when nothing does.
const char* unsupportedReason(const ImageDescription& d) {
  if (!d.supported()) return "unsupported image";
  if (d.encoding == StoredEncoding::Jpx && d.smaskInData != 0) return "jpx with its own alpha";
  // Colour-key ranges name exact sample values; 16-bit samples are not kept exactly.
  if (d.hasColorKeyMask && d.bitsPerComponent == 16) return "16-bit colour-keyed image";
  // Palette indexes are unpacked with /Decode applied, while key ranges name the stored values.
  if (d.hasColorKeyMask && d.isIndexed() && d.hasNonDefaultDecode()) return "colour key over decoded indexes";
  return nullptr;
}

// Step 1: keep or open. The rewrite when the stream is not opened (mostly: kept as stored);
// nullopt when it is, as `plan` says.
std::optional<ImageRewrite> keepOrOpen(const ImageJob& job, OpenPlan& plan) {
  const ImageDescription& d = job.desc;
  const RecompressSettings& s = job.settings;
  if (const char* reason = unsupportedReason(d)) return kept(reason);
  plan.crop = job.crop && !job.cropAppliedWhileRead;
  if (plan.crop && (job.crop->width() <= 0 || job.crop->height() <= 0)) return kept("empty crop");
  plan.sourceWidth = plan.crop ? job.crop->width() : d.width;
  plan.sourceHeight = plan.crop ? job.crop->height() : d.height;
  plan.downsample = job.targetWidth > 0 && job.targetHeight > 0 &&
                    (job.targetWidth < plan.sourceWidth || job.targetHeight < plan.sourceHeight);
  plan.colorChangeAllowed = !d.imageMask && !d.isSoftMaskImage && !d.hasColorKeyMask && !d.softMaskHasMatte;
  plan.convert = plan.colorChangeAllowed && conversionApplies(d.colorSpace, s.conversion);
  const bool mustOpen = plan.downsample || plan.convert || s.forceRecompression || job.crop;
  plan.jpegTarget = s.quality;
  switch (d.encoding) {
    case StoredEncoding::Jpeg:
      if (!mustOpen) {
        int quality = jpegQuality(job.stored);
        if (quality < 0 || quality <= s.quality + kJpegQualityMargin || !allows(s.continuousMask, kJpeg))
          return kept("jpeg already at target quality");
      } else if (plan.crop && !plan.downsample && !plan.convert && !s.forceRecompression) {
        // Cut only: a stored quality a little above the target is kept rather than lowered for
        // nothing, as it would be without the cut.
        plan.jpegTarget = std::clamp(jpegQuality(job.stored), s.quality, s.quality + kJpegQualityMargin);
      }
      break;
    case StoredEncoding::Jpx:
      // Without a /ColorSpace of the image's own, readers take the colours from the data (an ICC
      // profile perhaps) and a new stream could not say the same: opened only for a conversion.
      plan.exactJpx = d.hasColorSpace && isExactJpx(job.stored);
      if (!mustOpen && !plan.exactJpx && !(job.thumbnail && d.hasColorSpace) &&
          !(!d.hasColorSpace && s.conversion != ColorConversion::Keep))
        return keptJpx(job, "kept as stored");
      break;
    case StoredEncoding::Jbig2:
    case StoredEncoding::Ccitt:
      if (!mustOpen && !job.thumbnail) return kept("kept as stored");
      break;
    default:
      if (!job.haveSamples && !job.prepared) return kept("stream cannot be decoded");
      break;
  }
  if (d.encoding == StoredEncoding::Samples && job.haveSamples && !job.prepared && d.isBitonal() &&
      !d.isIndexed() && !plan.downsample && !plan.convert && !plan.crop)
    return packedBitonalToG4(job);
  return std::nullopt;
}

// Step 2: the pixels, cropped and in the colour space asked for. The rewrite when the image
// cannot be opened or cropped.
std::optional<ImageRewrite> openPixels(ImageJob& job, OpenPlan& plan, Working& w) {
  const ImageDescription& d = job.desc;
  w.cropped = job.cropAppliedWhileRead;
  // A scaled JPEG decode keeps twice the target size within the part that is kept: scaling in
  // the DCT domain keeps only low frequencies, sharp and aliased where area averaging is not, so
  // it only saves time and memory and the area pass makes the final reduction.
  int minWidth = 0, minHeight = 0;
  if (plan.downsample) {
    minWidth = static_cast<int>((2LL * job.targetWidth * d.width + plan.sourceWidth - 1) / plan.sourceWidth);
    minHeight =
        static_cast<int>((2LL * job.targetHeight * d.height + plan.sourceHeight - 1) / plan.sourceHeight);
  }
  if (!decodeInto(job, minWidth, minHeight, w)) return keptJpx(job, "image data cannot be decoded");
  if (plan.exactJpx) w.lossySource = false;
  if (plan.crop && !w.resampled && !cropDecoded(w, job.desc, *job.crop))
    return kept("image cannot be cropped");
  if (d.encoding == StoredEncoding::Jpx && !d.hasColorSpace)
    plan.convert = plan.colorChangeAllowed && conversionApplies(w.space, job.settings.conversion);
  if (plan.convert) convertColors(w, d, job.settings.conversion);
  return std::nullopt;
}

// Step 3: downsampled (checked at screen size for lossy sources) and reduced to the fewest
// colours. The rewrite when downsampling would show.
std::optional<ImageRewrite> shrinkAndReduce(const ImageJob& job, const OpenPlan& plan, Working& w,
                                            ScreenCheck& screen) {
  const ImageDescription& d = job.desc;
  if (plan.downsample && !w.resampled) {
    int width = std::clamp(job.targetWidth, 1, w.image.width);
    int height = std::clamp(job.targetHeight, 1, w.image.height);
    if (w.lossySource && w.image.model != PixelModel::Lab) {
      // The reference holds colours, as the candidates will: fold /Decode first.
      if (!d.hasNonDefaultDecode() || foldDecode(w, d)) screen = screenCheckFor(job, w.image);
    }
    if (width != w.image.width || height != w.image.height) resample(w, d, width, height);
    // Even a lossless copy at the new size would look different: re-encoding cannot do better.
    if (screen.active() && screen.similarity(w.image) < kMinScreenSimilarity)
      return kept("downsampling would show at screen size");
  }
  if (!d.isSoftMaskImage) compactPalette(w, d);
  if (job.settings.reduceColorComplexity && plan.colorChangeAllowed) reduceColors(w, d);
  return std::nullopt;
}

// Step 4: the candidates. A JPEG for continuous tones where it fits; lossless ones for drawings,
// for doubtful photos, and whenever no JPEG is possible. The rewrite when no JPEG would pass at
// screen size.
std::optional<ImageRewrite> encodeCandidates(const ImageJob& job, const OpenPlan& plan, Working& w,
                                             const ScreenCheck& screen,
                                             std::vector<ImageRewrite>& candidates) {
  const ImageDescription& d = job.desc;
  const RecompressSettings& s = job.settings;
  // A converted image must change even when larger; everything else only when it gets smaller.
  const size_t toBeat = w.converted ? SIZE_MAX / 2 : job.storedSize;
  if (w.bitonal) {
    addBitonalCandidates(candidates, w, s, toBeat);
    return std::nullopt;
  }
  if (w.image.model == PixelModel::Indexed) {
    addIndexedCandidates(candidates, w, d, s, toBeat);
    return std::nullopt;
  }
  ContentKind kind = ContentKind::Photo;
  if (!w.lossySource) kind = classifyContent(measureContent(w.image));
  const bool jpegModel = w.image.model == PixelModel::Gray || w.image.model == PixelModel::Rgb ||
                         w.image.model == PixelModel::Cmyk;
  bool haveJpeg = false;
  if (allows(s.continuousMask, kJpeg) && jpegModel && !d.hasColorKeyMask && kind != ContentKind::LineArt) {
    JpegCandidate jpeg = jpegCandidate(job, w, screen, plan.jpegTarget);
    if (jpeg.showsOnScreen) return kept("recompression would show at screen size");
    if (jpeg.rewrite) {
      candidates.push_back(std::move(*jpeg.rewrite));
      haveJpeg = true;
    }
  }
  // A lossy source that is re-encoded anyway may hold text or a drawing: a lossless copy of its
  // new pixels then competes with the JPEG, which sets the size to beat.
  const bool reencodedLossy = haveJpeg && w.lossySource;
  if (!haveJpeg || kind != ContentKind::Photo || reencodedLossy)
    addLosslessCandidates(candidates, w, d, s,
                          reencodedLossy ? std::min(toBeat, candidates.back().data.size()) : toBeat);
  return std::nullopt;
}

// Step 5: the smallest candidate, when it beats the stored stream (a converted image takes it
// whatever its size).
ImageRewrite chooseCandidate(const ImageJob& job, const Working& w, std::vector<ImageRewrite>& candidates) {
  const ImageDescription& d = job.desc;
  if (candidates.empty())
    return w.converted ? kept("no encoder for converted image") : keptJpx(job, "no smaller encoding");
  auto cost = [](const ImageRewrite& r) { return r.data.size() + r.palette.size(); };
  auto best =
      std::min_element(candidates.begin(), candidates.end(),
                       [&](const ImageRewrite& a, const ImageRewrite& b) { return cost(a) < cost(b); });
  size_t original = job.storedSize;
  if (d.isIndexed() && best->space == OutputSpace::Indexed) original += d.colorSpace.palette.size();
  if (!w.converted && cost(*best) >= original) return keptJpx(job, "new stream not smaller");
  return std::move(*best);
}

}  // namespace

ResampleMode resampleModeFor(const ImageDescription& d) {
  return d.isIndexed() || d.hasColorKeyMask ? ResampleMode::Nearest : ResampleMode::Area;
}

ImageRewrite recompressImage(ImageJob job) {
  OpenPlan plan;
  if (auto stays = keepOrOpen(job, plan)) return std::move(*stays);
  Working w;
  if (auto stays = openPixels(job, plan, w)) return std::move(*stays);
  ScreenCheck screen;
  if (auto stays = shrinkAndReduce(job, plan, w, screen)) return std::move(*stays);
  std::vector<ImageRewrite> candidates;
  if (auto stays = encodeCandidates(job, plan, w, screen, candidates)) return std::move(*stays);
  return chooseCandidate(job, w, candidates);
}

}  // namespace pdfopt
