// lcms2 transforms into sRGB, and the dispatch from any model to a device target.
#include "codecs/ColorManagement.h"

#include "codecs/DeviceColor.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace pdfopt::color {

namespace {

// Converts images to a device gray, RGB or CMYK model, using lcms2 only to reach sRGB and the
// device formulas for the rest. convertColors is the entry: it checks the image and hands its
// pixels, or the palette of an Indexed image laid out as a one-row image, to convertPixels, which
// picks the route. Profiled pixels pass through iccToSrgb and Lab pixels without a profile through
// labToRgb; both end in transformToSrgb, and fromRgb then takes the result to the target. Profiles
// and transforms are held in owning pointers, so each early return releases them.
struct ProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
// lcms2 hands out profiles and transforms alike as void pointers, so separate deleter types are
// what keeps each one paired with its own release function.
struct TransformDeleter {
  void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;

PixelModel modelOf(ColorTarget target) {
  switch (target) {
    case ColorTarget::Gray:
      return PixelModel::Gray;
    case ColorTarget::Rgb:
      return PixelModel::Rgb;
    case ColorTarget::Cmyk:
      return PixelModel::Cmyk;
  }
  return PixelModel::Rgb;
}

// The source profile is only borrowed; the caller keeps ownership. inputFormat must describe the
// samples as they lie in memory, because lcms2 reads them by that format alone.
Result<PixelImage> transformToSrgb(const PixelImage& image, cmsHPROFILE source, cmsUInt32Number inputFormat) {
  using Out = Result<PixelImage>;
  Profile srgb(cmsCreate_sRGBProfile());
  if (!srgb) return Out::failure("sRGB profile unavailable");
  Transform transform(cmsCreateTransform(source, inputFormat, srgb.get(), TYPE_RGB_8,
                                         INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE));
  if (!transform) return Out::failure("no colour transform from this profile");
  PixelImage out;
  out.width = image.width;
  out.height = image.height;
  out.model = PixelModel::Rgb;
  out.components = 3;
  // The buffer is sized only after width, height and components are set, as the row size is asked
  // of out itself.
  out.samples.resize(out.rowBytes() * static_cast<size_t>(out.height));
  // Row by row keeps the pixel count of one call far below lcms2's 32-bit limit.
  for (size_t y = 0; y < static_cast<size_t>(image.height); ++y)
    cmsDoTransform(transform.get(), image.samples.data() + y * image.rowBytes(),
                   out.samples.data() + y * out.rowBytes(), static_cast<cmsUInt32Number>(image.width));
  return Out::success(std::move(out));
}

Result<PixelImage> iccToSrgb(const PixelImage& image) {
  using Out = Result<PixelImage>;
  Profile profile(
      cmsOpenProfileFromMem(image.iccProfile.data(), static_cast<cmsUInt32Number>(image.iccProfile.size())));
  if (!profile) return Out::failure("unreadable ICC profile");
  // The profile's own colour space must agree with the component count, and image.model is not
  // consulted. Three components may thus be RGB or Lab, while four components with an RGB profile
  // fail.
  const cmsColorSpaceSignature space = cmsGetColorSpace(profile.get());
  cmsUInt32Number format = 0;
  if (image.components == 1 && space == cmsSigGrayData)
    format = TYPE_GRAY_8;
  else if (image.components == 3 && space == cmsSigRgbData)
    format = TYPE_RGB_8;
  else if (image.components == 4 && space == cmsSigCmykData)
    format = TYPE_CMYK_8;
  else if (image.components == 3 && space == cmsSigLabData)
    format = TYPE_Lab_8;
  else
    return Out::failure("ICC profile does not match the image's components");
  return transformToSrgb(image, profile.get(), format);
}

// From sRGB (or any RGB) to the target by the device formulas.
Result<PixelImage> fromRgb(const PixelImage& rgb, ColorTarget target) {
  switch (target) {
    case ColorTarget::Gray:
      return rgbToGray(rgb);
    case ColorTarget::Cmyk:
      return rgbToCmyk(rgb);
    case ColorTarget::Rgb:
      break;
  }
  return Result<PixelImage>::success(rgb);
}

Result<PixelImage> convertPixels(const PixelImage& image, ColorTarget target, const LabRange& lab) {
  using Out = Result<PixelImage>;
  const PixelModel wanted = modelOf(target);
  // This case comes before the profile test, so even a CMYK image with an ICC profile keeps its
  // exact ink values and only loses the profile.
  if (image.model == PixelModel::Cmyk && wanted == PixelModel::Cmyk) {
    PixelImage copy = image;
    copy.iccProfile.clear();
    return Out::success(std::move(copy));
  }
  // Tested before the check for an image already in the target model: an RGB image with a profile
  // still has to go through lcms2 to become sRGB, and copying it would change its colours once the
  // profile is dropped.
  if (!image.iccProfile.empty() || image.model == PixelModel::Lab) {
    auto rgb =
        image.model == PixelModel::Lab && image.iccProfile.empty() ? labToRgb(image, lab) : iccToSrgb(image);
    if (!rgb.ok()) return rgb;
    return fromRgb(rgb.value, target);
  }
  if (image.model == wanted) return Out::success(image);
  switch (image.model) {
    case PixelModel::Gray:
      // A gray target has already returned above, so only RGB and CMYK are left here.
      return wanted == PixelModel::Rgb ? grayToRgb(image) : grayToCmyk(image);
    case PixelModel::Rgb:
      return fromRgb(image, target);
    case PixelModel::Cmyk: {
      // There is no direct formula from CMYK to gray, so RGB is the intermediate for both
      // remaining targets.
      auto rgb = cmykToRgb(image);
      if (!rgb.ok()) return rgb;
      return fromRgb(rgb.value, target);
    }
    default:
      break;
  }
  return Out::failure("unsupported colour model");
}

}  // namespace

Result<PixelImage> labToRgb(const PixelImage& lab, const LabRange& range) {
  using Out = Result<PixelImage>;
  if (!lab.valid() || lab.model != PixelModel::Lab || lab.components != 3)
    return Out::failure("not a Lab image");
  // Written as a negated comparison so that NaN bounds are refused along with empty and reversed
  // ranges.
  if (!(range.aMax > range.aMin) || !(range.bMax > range.bMin)) return Out::failure("invalid Lab range");
  // Samples to lcms2's 8-bit Lab encoding (L* * 2.55, a* + 128, b* + 128).
  uint8_t aMap[256], bMap[256];
  // With the default range, sample 0 means -100 and is stored as 28, sample 128 means about 0.39
  // and becomes 128, and 255 means 100 and becomes 228. Values outside -128..127 are clamped to
  // the ends of the byte.
  for (int s = 0; s < 256; ++s) {
    const double a = range.aMin + s * (range.aMax - range.aMin) / 255.0;
    const double b = range.bMin + s * (range.bMax - range.bMin) / 255.0;
    aMap[s] = static_cast<uint8_t>(std::clamp(std::lround(a + 128), 0L, 255L));
    bMap[s] = static_cast<uint8_t>(std::clamp(std::lround(b + 128), 0L, 255L));
  }
  PixelImage encoded = lab;
  // The L* sample is left alone, since 0..255 already spans 0..100 in both encodings.
  for (size_t i = 0; i < encoded.samples.size(); i += 3) {
    encoded.samples[i + 1] = aMap[encoded.samples[i + 1]];
    encoded.samples[i + 2] = bMap[encoded.samples[i + 2]];
  }
  // A null white point makes lcms2 use D50.
  Profile profile(cmsCreateLab4Profile(nullptr));
  if (!profile) return Out::failure("Lab profile unavailable");
  return transformToSrgb(encoded, profile.get(), TYPE_Lab_8);
}

Result<PixelImage> convertColors(const PixelImage& image, ColorTarget target, const LabRange& lab) {
  using Out = Result<PixelImage>;
  if (!image.valid()) return Out::failure("invalid image");
  if (image.model != PixelModel::Indexed) {
    if (image.components != componentsOf(image.model))
      return Out::failure("component count does not match the model");
    auto converted = convertPixels(image, target, lab);
    if (converted.ok()) converted.value.iccProfile.clear();
    return converted;
  }
  // The palette as a one-row image of its base model.
  PixelImage palette;
  palette.model = image.paletteBase;
  palette.components = componentsOf(image.paletteBase);
  // One pixel per entry: a 768-byte RGB palette becomes a 256 by 1 image.
  palette.width = static_cast<int>(image.palette.size() / static_cast<size_t>(palette.components));
  palette.height = 1;
  palette.samples = image.palette;
  palette.iccProfile = image.iccProfile;
  if (image.paletteBase == PixelModel::Indexed || !palette.valid()) return Out::failure("invalid palette");
  auto converted = convertPixels(palette, target, lab);
  if (!converted.ok()) return converted;
  // Conversion keeps the entry order, so the copied indexes still point at their own colours; only
  // the palette bytes and their model change. A 256-entry RGB palette grows from 768 to 1024 bytes
  // when the target is CMYK.
  PixelImage out = image;
  out.palette = std::move(converted.value.samples);
  out.paletteBase = modelOf(target);
  out.iccProfile.clear();
  return Out::success(std::move(out));
}

}  // namespace pdfopt::color
