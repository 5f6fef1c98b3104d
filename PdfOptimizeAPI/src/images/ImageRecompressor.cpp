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
#include <cmath>
#include <optional>

namespace pdfopt {

namespace {

using namespace recompress;

// Stored JPEGs are re-encoded for quality alone only when clearly above the target.
constexpr int kJpegQualityMargin = 10;
// How much larger than the target a JPEG decoded at a reduced scale stays.
constexpr double kDecodeMargin = 1.25;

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
    return packedBitonalRewrite(job);
  return std::nullopt;
}

// Step 2: the pixels, cropped and in the colour space asked for. The rewrite when the image
// cannot be opened or cropped.
std::optional<ImageRewrite> openPixels(ImageJob& job, OpenPlan& plan, Working& w) {
  const ImageDescription& d = job.desc;
  w.cropped = job.cropAppliedWhileRead;
  // A scaled JPEG decode keeps a quarter more than the target size within the part that is kept,
  // and the area pass makes the rest of the reduction. Scaling in the DCT domain drops the
  // frequencies the target cannot hold and keeps the others whole, a sharper reduction than area
  // averaging; taken almost as it is, though, it shows the blocks' ringing (page SSIM 0.74 instead
  // of 0.79 at 72 dpi on a 150 ppi scan halved to 400 px for 384). Decoding at twice the target
  // instead gave the same page SSIM or a lower one on a 783 ppi photo (0.967 against 0.969 at
  // 144 dpi), 5 % larger JPEGs, and took a fifth longer.
  int minWidth = 0, minHeight = 0;
  if (plan.downsample) {
    auto least = [](int target, int full, int part) {
      return static_cast<int>(std::ceil(kDecodeMargin * target * full / part));
    };
    minWidth = least(job.targetWidth, d.width, plan.sourceWidth);
    minHeight = least(job.targetHeight, d.height, plan.sourceHeight);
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

// Whether a JPEG may be tried for these pixels.
bool mayBecomeJpeg(const ImageJob& job, const Working& w) {
  const PixelModel m = w.image.model;
  return allows(job.settings.continuousMask, kJpeg) && !job.desc.hasColorKeyMask && !w.bitonal &&
         (m == PixelModel::Gray || m == PixelModel::Rgb || m == PixelModel::Cmyk);
}

// Step 3: downsampled and reduced to the fewest colours; the quality check prepared from the pixels
// as they were before downsampling.
void shrinkAndReduce(const ImageJob& job, const OpenPlan& plan, Working& w, QualityCheck& check) {
  const ImageDescription& d = job.desc;
  // The reference holds colours, as the candidates will: /Decode is folded first.
  // Page thumbnails are previews no content draws: they are not checked.
  const bool prepareCheck = !job.thumbnail && mayBecomeJpeg(job, w) && foldDecode(w, d);
  int checkWidth = 0, checkHeight = 0;
  if (prepareCheck) qualityCheckSize(job, plan.sourceWidth, plan.sourceHeight, checkWidth, checkHeight);
  if (plan.downsample && !w.resampled) {
    const int width = std::clamp(job.targetWidth, 1, w.image.width);
    const int height = std::clamp(job.targetHeight, 1, w.image.height);
    // Checked at the target size, the reference is the downsampled image itself (same filter).
    const bool referenceAfter =
        checkWidth == width && checkHeight == height && resampleModeFor(d) == ResampleMode::Area;
    if (prepareCheck && !referenceAfter)
      check = qualityCheckFor(job, plan.sourceWidth, plan.sourceHeight, w.image);
    if (width != w.image.width || height != w.image.height) resample(w, d, width, height);
    // From here on the working pixels keep their values (colour reduction changes how they are
    // stored; a lossy near-gray source moves by at most its tolerance), so the check reads them
    // where they are.
    if (prepareCheck && referenceAfter)
      check = qualityCheckFor(job, plan.sourceWidth, plan.sourceHeight, w.image, true);
  } else if (prepareCheck) {
    check = qualityCheckFor(job, plan.sourceWidth, plan.sourceHeight, w.image, true);
  }
  if (!d.isSoftMaskImage) compactPalette(w, d);
  if (job.settings.reduceColorComplexity && plan.colorChangeAllowed) reduceColors(w, d);
}

size_t smallestSize(const std::vector<ImageRewrite>& candidates, size_t bound) {
  for (const ImageRewrite& c : candidates) bound = std::min(bound, c.data.size() + c.palette.size());
  return bound;
}

// Step 4: the candidates. A JPEG for continuous tones where it fits, at the lowest quality from
// the profile's up that holds the quality check; lossless ones for drawings and doubtful photos,
// and whenever no JPEG holds.
void encodeCandidates(const ImageJob& job, const OpenPlan& plan, Working& w, const QualityCheck& check,
                      std::vector<ImageRewrite>& candidates) {
  const ImageDescription& d = job.desc;
  const RecompressSettings& s = job.settings;
  // A converted image must change even when larger; everything else only when it gets smaller.
  const size_t toBeat = w.converted ? SIZE_MAX / 2 : job.storedSize;
  if (w.bitonal) {
    addBitonalCandidates(candidates, w, s, toBeat);
    return;
  }
  if (w.image.model == PixelModel::Indexed) {
    addIndexedCandidates(candidates, w, d, s, toBeat);
    return;
  }
  const ContentKind kind = classifyContent(measureContent(w.image));
  // A lossy source re-encoded anyway may hold text or a drawing: then a lossless copy of its new
  // pixels competes. On photographs lossless coding cannot win: it is not tried.
  const bool jpegAllowed = mayBecomeJpeg(job, w) && (w.lossySource || kind != ContentKind::LineArt);
  const bool lossless = !jpegAllowed || kind != ContentKind::Photo;
  if (!jpegAllowed) {
    addLosslessCandidates(candidates, w, d, s, toBeat);
    return;
  }
  std::optional<JpegChoice> jpeg = jpegCandidate(job, w, check, plan.jpegTarget, toBeat);
  if (jpeg && jpeg->holds) {
    // The JPEG comes first: a lossless copy whose fast trial is far above it is dropped before the
    // full effort, which on a large photo takes longer than the whole JPEG search.
    if (lossless) addLosslessCandidates(candidates, w, d, s, jpeg->rewrite.data.size());
    candidates.push_back(std::move(jpeg->rewrite));
    return;
  }
  // The resolution applies even to a photograph no JPEG holds for: its lossless copy, or, when
  // that is no smaller than the stored stream, the JPEG closest to holding (a JPEG source would
  // otherwise keep its full resolution whenever its detail is too fine for the check).
  addLosslessCandidates(candidates, w, d, s, toBeat);
  if (jpeg && w.resampled && smallestSize(candidates, SIZE_MAX) >= toBeat)
    candidates.push_back(std::move(jpeg->rewrite));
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
  QualityCheck check;
  shrinkAndReduce(job, plan, w, check);
  std::vector<ImageRewrite> candidates;
  encodeCandidates(job, plan, w, check, candidates);
  return chooseCandidate(job, w, candidates);
}

}  // namespace pdfopt
