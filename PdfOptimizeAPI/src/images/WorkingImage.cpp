// The pixel steps of the recompressor.
#include "images/WorkingImage.h"

#include "images/ImageAnalysis.h"
#include "images/ImageCodecs.h"
#include "images/ImageColorConversion.h"
#include "images/SamplePacking.h"

#include "codecs/JpegDecoder.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace pdfopt::recompress {

namespace {

// Bitonal images are averaged like gray ones and then thresholded: thin strokes survive better
// than with point sampling.
void finishResampled(Working& w, const ImageDescription& d) {
  // A pixel averaged from half black and half white comes out as 128 and so turns white. Other
  // averaged images hold in-between values their old depth can't express and need 8 bits;
  // colour-keyed ones were point sampled and keep their depth.
  if (w.bitonal && w.image.model != PixelModel::Indexed) {
    for (auto& s : w.image.samples) s = s >= 128 ? 255 : 0;
  } else if (w.image.model != PixelModel::Indexed && !d.hasColorKeyMask) {
    w.losslessBpc = 8;
  }
  w.resampled = true;
}

// Pixels decoded from JPEG or JPEG 2000 count as inexact, so reduceColors() makes neither a
// bitonal image nor a palette from them.
bool colorsAreExact(const Working& w) {
  return !w.lossySource;
}

}  // namespace

ImageRewrite kept(const char* reason) {
  ImageRewrite r;
  r.reason = reason;
  return r;
}

// Any model but Gray and Cmyk gives RGB, so callers deal with Indexed and Lab first:
// convertColors() passes the palette's base model, and the JPEG 2000 branch of decodeInto()
// rejects both. unitRange is set so that foldDecode() may work in the space.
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

// Unchanged maps to ImageSpace: the palette entries are then colours in the image's own colour
// space.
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

int paletteComponents(PixelModel base) {
  return base == PixelModel::Gray ? 1 : (base == PixelModel::Cmyk ? 4 : 3);
}

// Applies /Decode to the samples at most once, with decodeFolded as the guard. True means the
// samples now stand on their own and the array can be dropped; false leaves them raw, so the array
// has to stay and colours must not be judged from them.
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
  // The table below assumes component values from 0 to 1, which spaces with other ranges don't
  // have.
  if (!w.space.unitRange) return false;
  const int comps = w.image.components;
  uint8_t table[4][256];
  // One table per component, as each has its own pair in /Decode. With [1 0], sample 51 is 0.2,
  // becomes 0.8 and is stored as 204.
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

// Fills w with an 8-bit image from whichever form the job holds, consuming prepared or samples on
// the way. The minimum size only lets the JPEG decoder work at a reduced scale; other encodings
// come out in full. On false w may be partly filled and must not be used.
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
        // Has to be set before finishResampled(), which reads it to decide whether the averaged
        // rows are thresholded.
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
        // Drops any bytes beyond the last pixel, so the buffer matches the dimensions exactly.
        job.samples.resize(needed);
        w.image = imageShell(d);
        w.image.samples = std::move(job.samples);
      } else if (!unpackSamples(d, job.samples.data(), job.samples.size(), w.image)) {
        return false;
      }
      w.losslessBpc = std::min(8, d.bitsPerComponent);
      // Swapping with an empty vector releases the memory at once, where clear() would keep the
      // capacity.
      std::vector<uint8_t>().swap(job.samples);
      break;
    }
    case StoredEncoding::Jpeg: {
      int eighths = 8;
      auto image = decodeJpegImage(job.stored, minWidth, minHeight, d.colorTransform, &eighths);
      if (!image || image->components != d.components()) return false;
      // The file must agree with the dictionary (allowing for reduction while decoding).
      if (scaledJpegSide(d.width, eighths) != image->width ||
          scaledJpegSide(d.height, eighths) != image->height || (!downsample && eighths != 8))
        return false;
      w.jpegEighths = eighths;
      w.image = std::move(*image);
      // The dictionary decides what the components mean, not the model the decoder reported.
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
        // Without a /ColorSpace entry the colours are those of the decoded data, so the result has
        // to name a matching device space itself; that is why outSpace is set here.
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

// Cuts the box out of the decoded pixels and shrinks d to match, so that later steps see the part
// as the whole image. The box is in full-size pixels, while w may hold a reduced JPEG. All checks
// come before the first change: on false both w and d are as they were.
bool cropDecoded(Working& w, ImageDescription& d, const PixelBox& box) {
  const int fullWidth = d.width, fullHeight = d.height;
  if (box.x0 < 0 || box.y0 < 0 || box.x1 > fullWidth || box.y1 > fullHeight || box.width() <= 0 ||
      box.height() <= 0)
    return false;
  // A JPEG decoded at m / 8 keeps whole blocks of m pixels: the box must fall on them.
  const int m = w.jpegEighths;
  if (scaledJpegSide(fullWidth, m) != w.image.width || scaledJpegSide(fullHeight, m) != w.image.height)
    return false;
  // At m = 4, column 6 falls on decoded column 3, but column 5 would be 2.5 and is refused. The
  // image's far edge is accepted even where its last block is incomplete.
  auto exact = [&](int v, int full) { return v == full || (v * m) % 8 == 0; };
  if (!exact(box.x0, fullWidth) || !exact(box.y0, fullHeight) || !exact(box.x1, fullWidth) ||
      !exact(box.y1, fullHeight))
    return false;
  // At m = 4 a far edge of 1001 would be cut to 500 by the integer division, so it takes the
  // decoded size instead.
  auto edge = [&](int v, int full, int decoded) { return v == full ? decoded : v * m / 8; };
  const int x0 = edge(box.x0, fullWidth, w.image.width), y0 = edge(box.y0, fullHeight, w.image.height);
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

// Converts the pixels, or the palette's colours for an indexed result, and switches w to the
// matching device space so that later steps work on the new colours.
void convertColors(Working& w, const ImageDescription& d, ColorConversion conversion) {
  // Lab skips the folding, and its conversion gets the /Decode array as an argument instead.
  bool foldable = w.space.family == ColorFamily::Lab || foldDecode(w, d);
  std::optional<PixelImage> converted;
  if (foldable) converted = convertImageColors(w.image, w.space, d.decode, conversion);
  // The samples may have been folded by now even if nothing was converted; decodeFolded records
  // that, so w stays consistent.
  if (!converted) return;
  // For an indexed result the colour space is that of the palette entries; the samples remain
  // indexes.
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

// finishResampled() has to follow the averaging, or a bitonal image would keep gray values.
void resample(Working& w, const ImageDescription& d, int width, int height) {
  w.image = resampleModeFor(d) == ResampleMode::Nearest ? resampleNearest(w.image, width, height)
                                                        : resampleArea(w.image, width, height);
  finishResampled(w, d);
}

// Renumbers the indexes to drop unused palette entries, but only where that lowers the bit depth:
// with hival 200 and 12 indexes in use, 8 bits become 4. A colour key mask names index values,
// which renumbering would invalidate, so such images are left alone.
void compactPalette(Working& w, const ImageDescription& d) {
  if (w.image.model != PixelModel::Indexed || w.outSpace != OutputSpace::Unchanged || d.hasColorKeyMask)
    return;
  bool used[256] = {};
  for (uint8_t v : w.image.samples) used[v] = true;
  int count = 0;
  uint8_t remap[256] = {};
  // Numbers are given in ascending order, so the used indexes 3, 7 and 200 become 0, 1 and 2. The
  // loop that builds the palette walks in the same order, which keeps each entry at its new index.
  for (int i = 0; i < 256; ++i)
    if (used[i]) remap[i] = static_cast<uint8_t>(count++);
  if (indexBits(count - 1) >= indexBits(d.colorSpace.hival)) return;
  const int baseComps = d.colorSpace.baseComponents;
  std::vector<uint8_t> palette;
  for (int i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    size_t at = static_cast<size_t>(i) * baseComps;
    // A used index has no complete palette entry. Nothing in w has changed yet, so giving up here
    // is harmless.
    if (at + baseComps > w.image.palette.size()) return;
    palette.insert(palette.end(), w.image.palette.begin() + at, w.image.palette.begin() + at + baseComps);
  }
  for (auto& v : w.image.samples) v = remap[v];
  w.image.palette = std::move(palette);
  w.outSpace = OutputSpace::Indexed;
  w.indexedBase = IndexedBase::OriginalIndexedBase;
}

// Tries the cheaper forms in turn: RGB to gray, gray to bitonal, then a palette. The order
// matters, since an RGB scan of black text only reaches the bitonal test after it became gray.
// Folding /Decode comes before each colour test, as raw samples may not show the real colours.
void reduceColors(Working& w, const ImageDescription& d) {
  if (w.bitonal || w.image.model == PixelModel::Indexed) return;
  if (w.image.model == PixelModel::Rgb && w.space.deviceLike() && foldDecode(w, d)) {
    // Lossy compression shifts channels slightly apart, hence 3 for such sources and 0 for exact
    // ones.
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
  // The palette is written without a /Decode array, so the samples must already hold final
  // colours. Lab isn't folded here: it goes on only if its array is the default one or already
  // accounted for.
  if (w.image.model == PixelModel::Lab ? d.hasNonDefaultDecode() && !w.decodeFolded : !foldDecode(w, d))
    return;
  std::optional<PixelImage> indexed;
  if (w.image.model == PixelModel::Gray) {
    int levels = distinctGrayLevels(w.image);
    // Indexed gray pays only if it needs fewer bits than now: 5 levels take 4 bits, a gain over 8
    // but not over 4.
    if (levels <= 16 && indexBits(levels - 1) < w.losslessBpc) indexed = toIndexed(w.image, 16);
  } else {
    indexed = toIndexed(w.image, 256);
  }
  if (!indexed) return;
  // Must be read before outSpace is overwritten, as it tells which space the palette entries are
  // in.
  w.indexedBase = indexedBaseFor(w.outSpace);
  w.outSpace = OutputSpace::Indexed;
  w.image = std::move(*indexed);
  w.decodeFolded = true;
}

// Carries over the size and the dictionary side of the result; the data, filter and bit depth keep
// their defaults and are left to the caller.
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
  // An indexed image whose space is Unchanged still uses the palette in its dictionary, so none is
  // copied.
  if (w.outSpace == OutputSpace::Indexed) {
    r.palette = w.image.palette;
    // hival is the last index, not the count: 48 palette bytes in RGB are 16 entries and give 15.
    r.hival = static_cast<int>(w.image.palette.size() / paletteComponents(w.image.paletteBase)) - 1;
  }
  return r;
}

}  // namespace pdfopt::recompress
