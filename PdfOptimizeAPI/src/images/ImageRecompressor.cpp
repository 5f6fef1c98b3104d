// One image through decode, conversion, resampling, colour reduction and the encoders.
#include "images/ImageRecompressor.h"

#include "images/ImageAnalysis.h"
#include "images/ImageCodecs.h"
#include "images/ImageColorConversion.h"
#include "images/SamplePacking.h"

#include "codecs/Jpeg2000Boxes.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace pdfopt {

namespace {

// A JPEG candidate made from lossless pixels must keep this similarity at screen size, so text
// and drawings that slipped past the content test do not get ringing.
constexpr double kMinJpegSimilarity = 0.975;
constexpr double kScreenDpi = 100;
// A lossy image downsampled to a resolution above the screen's must look as before at screen
// size, seen the way viewers reduce images there; otherwise the stored stream stays.
constexpr double kMinScreenSimilarity = 0.97;
// Stored JPEGs are re-encoded for quality alone only when clearly above the target.
constexpr int kJpegQualityMargin = 10;
// Flate forms are compared at a fast level; the full effort goes only to the winner, and not at all
// when even the fast result is this far above the stream it has to beat.
constexpr int kTrialFlateLevel = 1;
constexpr double kHopelessTrialRatio = 1.4;
// Level 9 (with both strategies) on tens of megabytes costs seconds for a percent; large data
// gets the default level.
constexpr size_t kFullEffortBelow = size_t{8} << 20;
constexpr int kLargeFlateLevel = 6;

// What the pixels are at each step, and what the dictionary will have to say about them.
struct Working {
  PixelImage image;
  ColorSpaceInfo space;
  OutputSpace outSpace = OutputSpace::Unchanged;
  IndexedBase indexedBase = IndexedBase::ImageSpace;
  bool decodeFolded = false;    // /Decode is applied in the samples and must be dropped
  bool bitonal = false;         // one bit per pixel: Gray 0/255 or indexes 0/1
  bool fromContinuous = false;  // became bitonal through colour reduction
  int losslessBpc = 8;          // depth that still holds every sample exactly
  bool lossySource = false;     // the samples came out of a lossy codec
  bool resampled = false;
  bool converted = false;
  bool cropped = false;
};

ImageRewrite kept(const char* reason) {
  ImageRewrite r;
  r.reason = reason;
  return r;
}

ByteView bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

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

ColorSpaceInfo deviceSpace(PixelModel model) {
  ColorSpaceInfo s;
  s.unitRange = true;
  switch (model) {
    case PixelModel::Gray:
      s.family = ColorFamily::DeviceGray;
      s.components = 1;
      break;
    case PixelModel::Cmyk:
      s.family = ColorFamily::DeviceCmyk;
      s.components = 4;
      break;
    default:
      s.family = ColorFamily::DeviceRgb;
      s.components = 3;
      break;
  }
  return s;
}

OutputSpace outputSpaceFor(PixelModel model) {
  switch (model) {
    case PixelModel::Gray:
      return OutputSpace::DeviceGray;
    case PixelModel::Cmyk:
      return OutputSpace::DeviceCmyk;
    default:
      return OutputSpace::DeviceRgb;
  }
}

IndexedBase indexedBaseFor(OutputSpace space) {
  switch (space) {
    case OutputSpace::DeviceGray:
      return IndexedBase::DeviceGray;
    case OutputSpace::DeviceRgb:
      return IndexedBase::DeviceRgb;
    case OutputSpace::DeviceCmyk:
      return IndexedBase::DeviceCmyk;
    default:
      return IndexedBase::ImageSpace;
  }
}

// Applies /Decode to unit-range samples so they hold the colours themselves. False when the
// array cannot be folded (other ranges); image masks are never folded.
bool foldDecode(Working& w, const ImageDescription& d) {
  if (w.decodeFolded) return true;
  if (d.imageMask) return false;
  if (w.image.model == PixelModel::Indexed) {
    w.decodeFolded = true;  // indexes were normalised when unpacked
    return true;
  }
  if (!d.hasNonDefaultDecode()) {
    w.decodeFolded = true;
    return true;
  }
  if (!w.space.unitRange) return false;
  const int comps = w.image.components;
  uint8_t table[4][256];
  for (int c = 0; c < comps; ++c) {
    double lo = d.decode[2 * c], hi = d.decode[2 * c + 1];
    for (int v = 0; v < 256; ++v)
      table[c][v] =
          static_cast<uint8_t>(std::clamp(std::lround((lo + v / 255.0 * (hi - lo)) * 255), 0L, 255L));
  }
  for (size_t i = 0; i < w.image.samples.size(); ++i) {
    uint8_t& s = w.image.samples[i];
    s = table[i % comps][s];
  }
  w.decodeFolded = true;
  return true;
}

void finishResampled(Working& w, const ImageDescription& d);

// Decodes the stored stream into pixels as the PDF filters would give them. A JPEG may come out
// scaled by 1/2, 1/4 or 1/8 when it stays at least minWidth x minHeight (0: full size).
bool decodeInto(ImageJob& job, int minWidth, int minHeight, Working& w) {
  const bool downsample = minWidth > 0 && minHeight > 0;
  const ImageDescription& d = job.desc;
  w.space = d.colorSpace;
  switch (d.encoding) {
    case StoredEncoding::Samples:
    case StoredEncoding::Other: {
      if (job.prepared) {
        w.image = std::move(*job.prepared);
        job.prepared.reset();
        w.bitonal = d.isBitonal();
        w.losslessBpc = std::min(8, d.bitsPerComponent);
        if (w.image.model == PixelModel::Indexed) w.decodeFolded = true;
        finishResampled(w, d);
        return w.image.valid();
      }
      if (!job.haveSamples) return false;
      if (d.bitsPerComponent == 8 && !d.isIndexed()) {
        // The decoded data is the pixel buffer already: take it over instead of copying.
        const size_t needed = static_cast<size_t>(d.width) * d.height * d.components();
        if (job.samples.size() < needed) return false;
        job.samples.resize(needed);
        w.image = imageShell(d);
        w.image.samples = std::move(job.samples);
      } else if (!unpackSamples(d, job.samples.data(), job.samples.size(), w.image)) {
        return false;
      }
      w.losslessBpc = std::min(8, d.bitsPerComponent);
      std::vector<uint8_t>().swap(job.samples);
      break;
    }
    case StoredEncoding::Jpeg: {
      auto image = decodeJpegImage(job.stored, minWidth, minHeight, d.colorTransform);
      if (!image || image->components != d.components()) return false;
      // The file must agree with the dictionary (allowing for reduction while decoding).
      bool sizeAgrees = false;
      for (int s : {1, 2, 4, 8})
        sizeAgrees =
            sizeAgrees || ((d.width + s - 1) / s == image->width && (d.height + s - 1) / s == image->height);
      if (!sizeAgrees || (!downsample && image->width != d.width)) return false;
      w.image = std::move(*image);
      w.image.model = d.imageMask ? PixelModel::Gray : d.colorSpace.model();
      if (w.image.model == PixelModel::Indexed) return false;  // a JPEG of palette indexes: leave it
      w.image.iccProfile = d.colorSpace.iccProfile;
      w.lossySource = true;
      break;
    }
    case StoredEncoding::Jpx: {
      auto image = decodeJpxImage(job.stored);
      if (!image || image->width != d.width || image->height != d.height) return false;
      if (d.hasColorSpace) {
        if (image->components != d.components()) return false;
        image->model = d.colorSpace.model();
      } else {
        if (image->model == PixelModel::Indexed || image->model == PixelModel::Lab) return false;
        w.space = deviceSpace(image->model);
        w.outSpace = outputSpaceFor(image->model);
      }
      if (image->model == PixelModel::Indexed) return false;
      w.image = std::move(*image);
      w.lossySource = true;
      // Readers ignore /Decode on JPEG 2000 data; the new stream must not start obeying it.
      w.decodeFolded = true;
      break;
    }
    case StoredEncoding::Jbig2:
    case StoredEncoding::Ccitt: {
      if (!d.isBitonal() || d.isIndexed()) return false;
      auto image = d.encoding == StoredEncoding::Jbig2
                       ? decodeJbig2Image(job.stored, job.jbig2Globals)
                       : decodeCcittImage(job.stored, d.ccitt, d.width, d.height);
      if (!image || image->width != d.width || image->height != d.height || image->components != 1)
        return false;
      w.image = std::move(*image);
      w.losslessBpc = 1;
      break;
    }
  }
  w.bitonal = d.isBitonal();
  // Palette indexes come out of unpacking with /Decode applied.
  if (w.image.model == PixelModel::Indexed) w.decodeFolded = true;
  return w.image.valid();
}

// Bitonal images are averaged like gray ones and then thresholded: thin strokes survive better
// than with point sampling.
void finishResampled(Working& w, const ImageDescription& d) {
  if (w.bitonal && w.image.model != PixelModel::Indexed) {
    for (auto& s : w.image.samples) s = s >= 128 ? 255 : 0;
  } else if (w.image.model != PixelModel::Indexed && !d.hasColorKeyMask) {
    w.losslessBpc = 8;
  }
  w.resampled = true;
}

// Keeps the part of a decoded image that `box` names in the stored image's pixels; a JPEG decoded
// at a reduced scale is cut at the same place, its boxes being aligned to whole blocks.
bool cropDecoded(Working& w, ImageDescription& d, const PixelBox& box) {
  const int fullWidth = d.width, fullHeight = d.height;
  if (box.x0 < 0 || box.y0 < 0 || box.x1 > fullWidth || box.y1 > fullHeight || box.width() <= 0 ||
      box.height() <= 0)
    return false;
  int scale = 0;
  for (int s : {1, 2, 4, 8})
    if ((fullWidth + s - 1) / s == w.image.width && (fullHeight + s - 1) / s == w.image.height) {
      scale = s;
      break;
    }
  if (scale == 0 || box.x0 % scale || box.y0 % scale || (box.x1 != fullWidth && box.x1 % scale) ||
      (box.y1 != fullHeight && box.y1 % scale))
    return false;
  auto edge = [&](int v, int full, int decoded) { return v == full ? decoded : v / scale; };
  const int x0 = box.x0 / scale, y0 = box.y0 / scale;
  const int x1 = edge(box.x1, fullWidth, w.image.width), y1 = edge(box.y1, fullHeight, w.image.height);
  const size_t comps = static_cast<size_t>(w.image.components);
  const size_t rowBytes = static_cast<size_t>(x1 - x0) * comps;
  std::vector<uint8_t> samples(rowBytes * static_cast<size_t>(y1 - y0));
  for (int y = y0; y < y1; ++y)
    std::copy_n(w.image.samples.data() + w.image.rowBytes() * y + x0 * comps, rowBytes,
                samples.data() + rowBytes * (y - y0));
  w.image.samples = std::move(samples);
  w.image.width = x1 - x0;
  w.image.height = y1 - y0;
  d.width = box.width();
  d.height = box.height();
  w.cropped = true;
  return true;
}

void resample(Working& w, const ImageDescription& d, int width, int height) {
  w.image = resampleModeFor(d) == ResampleMode::Nearest ? resampleNearest(w.image, width, height)
                                                        : resampleArea(w.image, width, height);
  finishResampled(w, d);
}

bool colorsAreExact(const Working& w) {
  return !w.lossySource;
}

void reduceColors(Working& w, const ImageDescription& d) {
  if (w.bitonal || w.image.model == PixelModel::Indexed) return;
  if (w.image.model == PixelModel::Rgb && w.space.deviceLike() && foldDecode(w, d)) {
    if (isAllGray(w.image, w.lossySource ? 3 : 0)) {
      w.image = grayFromRgb(w.image);
      w.space = deviceSpace(PixelModel::Gray);
      w.outSpace = OutputSpace::DeviceGray;
      w.losslessBpc = 8;
    }
  }
  if (w.image.model == PixelModel::Gray && w.space.deviceLike() && colorsAreExact(w) && foldDecode(w, d) &&
      isBlackAndWhite(w.image)) {
    w.bitonal = true;
    w.fromContinuous = true;
    w.losslessBpc = 1;
    return;
  }
  if (!colorsAreExact(w)) return;
  if (w.image.model == PixelModel::Lab ? d.hasNonDefaultDecode() && !w.decodeFolded : !foldDecode(w, d))
    return;
  std::optional<PixelImage> indexed;
  if (w.image.model == PixelModel::Gray) {
    int levels = distinctGrayLevels(w.image);
    if (levels <= 16 && indexBits(levels - 1) < w.losslessBpc) indexed = toIndexed(w.image, 16);
  } else {
    indexed = toIndexed(w.image, 256);
  }
  if (!indexed) return;
  w.indexedBase = indexedBaseFor(w.outSpace);
  w.outSpace = OutputSpace::Indexed;
  w.image = std::move(*indexed);
  w.decodeFolded = true;
}

// An Indexed image that uses few of its entries gets a smaller palette when that lowers its depth.
void compactPalette(Working& w, const ImageDescription& d) {
  if (w.image.model != PixelModel::Indexed || w.outSpace != OutputSpace::Unchanged || d.hasColorKeyMask)
    return;
  bool used[256] = {};
  for (uint8_t v : w.image.samples) used[v] = true;
  int count = 0;
  uint8_t remap[256] = {};
  for (int i = 0; i < 256; ++i)
    if (used[i]) remap[i] = static_cast<uint8_t>(count++);
  if (indexBits(count - 1) >= indexBits(d.colorSpace.hival)) return;
  const int baseComps = d.colorSpace.baseComponents;
  std::vector<uint8_t> palette;
  for (int i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    size_t at = static_cast<size_t>(i) * baseComps;
    if (at + baseComps > w.image.palette.size()) return;
    palette.insert(palette.end(), w.image.palette.begin() + at, w.image.palette.begin() + at + baseComps);
  }
  for (auto& v : w.image.samples) v = remap[v];
  w.image.palette = std::move(palette);
  w.outSpace = OutputSpace::Indexed;
  w.indexedBase = IndexedBase::OriginalIndexedBase;
}

int paletteComponents(PixelModel base) {
  return base == PixelModel::Gray ? 1 : (base == PixelModel::Cmyk ? 4 : 3);
}

ImageRewrite describeResult(const Working& w) {
  ImageRewrite r;
  r.rewrite = true;
  r.width = w.image.width;
  r.height = w.image.height;
  r.space = w.outSpace;
  r.indexedBase = w.indexedBase;
  r.decode = w.decodeFolded ? DecodeArray::Remove : DecodeArray::Keep;
  r.downsampled = w.resampled;
  r.colorConverted = w.converted;
  r.cropped = w.cropped;
  if (w.outSpace == OutputSpace::Indexed) {
    r.palette = w.image.palette;
    r.hival = static_cast<int>(w.image.palette.size() / paletteComponents(w.image.paletteBase)) - 1;
  }
  return r;
}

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

// A bitonal image that keeps its size goes to G4 straight from its packed rows: unpacking to a
// byte per pixel would take eight times the memory for nothing.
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

}  // namespace

ResampleMode resampleModeFor(const ImageDescription& d) {
  return d.isIndexed() || d.hasColorKeyMask ? ResampleMode::Nearest : ResampleMode::Area;
}

ImageRewrite recompressImage(ImageJob job) {
  const ImageDescription& d = job.desc;
  const RecompressSettings& s = job.settings;
  if (!d.supported()) return kept("unsupported image");
  if (d.encoding == StoredEncoding::Jpx && d.smaskInData != 0) return kept("jpx with its own alpha");
  // Colour-key ranges name exact sample values; 16-bit samples are not kept exactly.
  if (d.hasColorKeyMask && d.bitsPerComponent == 16) return kept("16-bit colour-keyed image");
  // Palette indexes are unpacked with /Decode applied, while key ranges name the stored values.
  if (d.hasColorKeyMask && d.isIndexed() && d.hasNonDefaultDecode())
    return kept("colour key over decoded indexes");

  const bool crop = job.crop && !job.cropAppliedWhileRead;
  if (crop && (job.crop->width() <= 0 || job.crop->height() <= 0)) return kept("empty crop");
  // The size the stored pixels have once cropped.
  const int sourceWidth = crop ? job.crop->width() : d.width;
  const int sourceHeight = crop ? job.crop->height() : d.height;
  const bool downsample = job.targetWidth > 0 && job.targetHeight > 0 &&
                          (job.targetWidth < sourceWidth || job.targetHeight < sourceHeight);
  const bool colorChangeAllowed =
      !d.imageMask && !d.isSoftMaskImage && !d.hasColorKeyMask && !d.softMaskHasMatte;
  bool convert = colorChangeAllowed && conversionApplies(d.colorSpace, s.conversion);
  const bool mustOpen = downsample || convert || s.forceRecompression || job.crop;
  int jpegTarget = s.quality;
  bool exactJpx = false;
  switch (d.encoding) {
    case StoredEncoding::Jpeg:
      if (!mustOpen) {
        int quality = jpegQuality(job.stored);
        if (quality < 0 || quality <= s.quality + kJpegQualityMargin || !allows(s.continuousMask, kJpeg))
          return kept("jpeg already at target quality");
      } else if (crop && !downsample && !convert && !s.forceRecompression) {
        // Cut only: a stored quality a little above the target is kept rather than lowered for
        // nothing, as it would be without the cut.
        jpegTarget = std::clamp(jpegQuality(job.stored), s.quality, s.quality + kJpegQualityMargin);
      }
      break;
    case StoredEncoding::Jpx:
      // Without a /ColorSpace of the image's own, readers take the colours from the data (an ICC
      // profile perhaps) and a new stream could not say the same: opened only for a conversion.
      exactJpx = d.hasColorSpace && isExactJpx(job.stored);
      if (!mustOpen && !exactJpx && !(job.thumbnail && d.hasColorSpace) &&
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
      !d.isIndexed() && !downsample && !convert && !crop)
    return packedBitonalToG4(job);

  Working w;
  w.cropped = job.cropAppliedWhileRead;
  // A scaled JPEG decode keeps twice the target size within the part that is kept: scaling in
  // the DCT domain keeps only low frequencies, sharp and aliased where area averaging is not, so
  // it only saves time and memory and the area pass makes the final reduction.
  int minWidth = 0, minHeight = 0;
  if (downsample) {
    minWidth = static_cast<int>((2LL * job.targetWidth * d.width + sourceWidth - 1) / sourceWidth);
    minHeight = static_cast<int>((2LL * job.targetHeight * d.height + sourceHeight - 1) / sourceHeight);
  }
  if (!decodeInto(job, minWidth, minHeight, w)) return keptJpx(job, "image data cannot be decoded");
  if (exactJpx) w.lossySource = false;
  if (crop && !w.resampled && !cropDecoded(w, job.desc, *job.crop)) return kept("image cannot be cropped");
  if (d.encoding == StoredEncoding::Jpx && !d.hasColorSpace)
    convert = colorChangeAllowed && conversionApplies(w.space, s.conversion);

  if (convert) {
    bool foldable = w.space.family == ColorFamily::Lab || foldDecode(w, d);
    std::optional<PixelImage> converted;
    if (foldable) converted = convertImageColors(w.image, w.space, d.decode, s.conversion);
    if (converted) {
      PixelModel model = converted->model == PixelModel::Indexed ? converted->paletteBase : converted->model;
      OutputSpace device = outputSpaceFor(model);
      if (converted->model == PixelModel::Indexed) {
        w.outSpace = OutputSpace::Indexed;
        w.indexedBase = indexedBaseFor(device);
      } else {
        w.outSpace = device;
        w.losslessBpc = 8;
      }
      w.image = std::move(*converted);
      w.space = deviceSpace(model);
      w.decodeFolded = true;
      w.converted = true;
    }
  }

  ScreenCheck screen;
  if (downsample && !w.resampled) {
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
  if (s.reduceColorComplexity && colorChangeAllowed) reduceColors(w, d);

  // A converted image must change even when larger; everything else only when it gets smaller.
  const size_t toBeat = w.converted ? SIZE_MAX / 2 : job.storedSize;
  std::vector<ImageRewrite> candidates;
  if (w.bitonal) {
    addBitonalCandidates(candidates, w, s, toBeat);
  } else if (w.image.model == PixelModel::Indexed) {
    int bpc =
        d.hasColorKeyMask
            ? d.bitsPerComponent
            : indexBits(static_cast<int>(w.image.palette.size() / paletteComponents(w.image.paletteBase)) -
                        1);
    if (w.outSpace == OutputSpace::Unchanged && !d.hasColorKeyMask) bpc = indexBits(d.colorSpace.hival);
    Packed packed = packedFor(w.image, bpc);
    addFlateCandidates(candidates, w, packed.view, bpc, allows(s.indexedMask, kFlate),
                       allows(s.indexedMask, kFlatePredictors), toBeat, "indexed flate");
  } else {
    ContentKind kind = ContentKind::Photo;
    if (!w.lossySource) kind = classifyContent(measureContent(w.image));
    const bool jpegModel = w.image.model == PixelModel::Gray || w.image.model == PixelModel::Rgb ||
                           w.image.model == PixelModel::Cmyk;
    bool haveJpeg = false;
    if (allows(s.continuousMask, kJpeg) && jpegModel && !d.hasColorKeyMask && kind != ContentKind::LineArt) {
      // CMYK is written inverted with its own /Decode, so it needs the colours themselves.
      const bool ready = w.image.model != PixelModel::Cmyk || foldDecode(w, d);
      std::optional<EncodedJpeg> jpeg;
      if (ready) jpeg = encodeJpegImage(w.image, jpegTarget);
      if (jpeg && screen.active()) {
        // Subsampled chroma is the first thing to show at screen size; full chroma costs less
        // than the higher quality that would hide it.
        auto passes = [&](const EncodedJpeg& candidate) {
          auto back = decodeJpegImage(candidate.data);
          if (!back) return false;
          if (candidate.needsInvertedDecode)
            for (auto& v : back->samples) v = static_cast<uint8_t>(255 - v);
          return screen.similarity(*back) >= kMinScreenSimilarity;
        };
        if (!passes(*jpeg)) {
          jpeg.reset();
          if (w.image.model == PixelModel::Rgb && jpegTarget < 90) {
            jpeg = encodeJpegImage(w.image, jpegTarget, true);
            if (jpeg && !passes(*jpeg)) jpeg.reset();
          }
          if (!jpeg) return kept("recompression would show at screen size");
        }
      }
      if (jpeg) {
        bool faithful = w.lossySource || job.thumbnail;
        if (!faithful) {
          auto back = decodeJpegImage(jpeg->data);
          if (back && jpeg->needsInvertedDecode)
            for (auto& v : back->samples) v = static_cast<uint8_t>(255 - v);
          faithful = back && back->width == w.image.width && back->height == w.image.height &&
                     similarityAtScreenSize(w.image, *back, job.resultDpi) >= kMinJpegSimilarity;
        }
        if (faithful) {
          ImageRewrite r = describeResult(w);
          r.bitsPerComponent = 8;
          r.filter = OutputFilter::Jpeg;
          r.data = std::move(jpeg->data);
          if (jpeg->needsInvertedDecode) r.decode = DecodeArray::InvertedCmyk;
          r.reason = "jpeg";
          candidates.push_back(std::move(r));
          haveJpeg = true;
        }
      }
    }
    // Lossless candidates for drawings, for doubtful photos, and whenever no JPEG is possible.
    // A lossy source that is re-encoded anyway may hold text or a drawing: a lossless copy of its
    // new pixels then competes with the JPEG, which sets the size to beat.
    const bool reencodedLossy = haveJpeg && w.lossySource;
    bool lossless = !haveJpeg || kind != ContentKind::Photo || reencodedLossy;
    if (lossless) {
      int bpc = d.hasColorKeyMask ? d.bitsPerComponent : w.losslessBpc;
      bool plain = allows(s.continuousMask, kFlate);
      // Predictors serve line art and screenshots wherever Flate is allowed.
      bool predicted = allows(s.continuousMask, kFlatePredictors) || plain;
      Packed packed = packedFor(w.image, bpc);
      const size_t beat = reencodedLossy ? std::min(toBeat, candidates.back().data.size()) : toBeat;
      addFlateCandidates(candidates, w, packed.view, bpc, plain, predicted, beat, "flate");
    }
  }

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

}  // namespace pdfopt
