// Image colour conversion to device spaces.
#include "images/ImageColorConversion.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>

namespace pdfopt {

namespace {

// Colour families reduced to what the pixel loops need to know: how many bytes make a pixel and
// which formulas apply. Unsupported is turned away in conversionApplies, before any buffer is
// allocated.
enum class Kind { Gray, Rgb, Cmyk, Lab, Unsupported };

Kind kindOf(ColorFamily family, int components) {
  switch (family) {
    case ColorFamily::DeviceGray:
    case ColorFamily::CalGray:
      return Kind::Gray;
    case ColorFamily::DeviceRgb:
    case ColorFamily::CalRgb:
      return Kind::Rgb;
    case ColorFamily::DeviceCmyk:
      return Kind::Cmyk;
    case ColorFamily::Lab:
      return Kind::Lab;
    // The component count alone decides here, and any count other than 1 or 3 is taken as CMYK.
    // lcmsToRgb later compares this choice with the profile itself.
    case ColorFamily::IccBased:
      return components == 1 ? Kind::Gray : (components == 3 ? Kind::Rgb : Kind::Cmyk);
    // Indexed ends up here as well, so callers handle it first and ask about its base family
    // instead.
    default:
      return Kind::Unsupported;
  }
}

// True means the image can stay as it is for this target. Gray also satisfies Rgb and Cmyk, so
// gray images are not expanded to three or four components. Lab matches no target except Keep.
bool kindMatches(Kind kind, ColorConversion target) {
  switch (target) {
    case ColorConversion::Gray:
      return kind == Kind::Gray;
    case ColorConversion::Rgb:
      return kind == Kind::Rgb || kind == Kind::Gray;
    case ColorConversion::Cmyk:
      return kind == Kind::Cmyk || kind == Kind::Gray;
    case ColorConversion::Keep:
      return true;
  }
  return true;
}

// Rounds to the nearest integer before the cast, which would otherwise cut off the fraction:
// 172.99 becomes 173, not 172.
inline uint8_t clamp8(double v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// The usual device CMYK to RGB approximation of PDF readers: a blend of the sixteen ink corner
// colours, so that CMYK images look as they did when shown by those readers.
void cmykToRgb(const uint8_t* in, uint8_t* out) {
  double c = in[0] / 255.0, m = in[1] / 255.0, y = in[2] / 255.0, k = in[3] / 255.0;
  double c1 = 1 - c, m1 = 1 - m, y1 = 1 - y, k1 = 1 - k;
  double r, g, b, x;
  // Each x is the weight of one corner, a product of ink or no-ink shares, and the sixteen weights
  // add up to 1. Channels where a corner has no light are left out, and so is the corner with all
  // four inks, which is black. Pure cyan (255, 0, 0, 0) gives weight 1 to the cyan corner alone:
  // 0.6784 * 255 and 0.9373 * 255 round to RGB (0, 173, 239).
  x = c1 * m1 * y1 * k1;
  r = g = b = x;
  x = c1 * m1 * y1 * k;
  r += 0.1373 * x;
  g += 0.1216 * x;
  b += 0.1255 * x;
  x = c1 * m1 * y * k1;
  r += x;
  g += 0.9490 * x;
  x = c1 * m1 * y * k;
  r += 0.1098 * x;
  g += 0.1020 * x;
  x = c1 * m * y1 * k1;
  r += 0.9255 * x;
  b += 0.5490 * x;
  x = c1 * m * y1 * k;
  r += 0.1412 * x;
  x = c1 * m * y * k1;
  r += 0.9294 * x;
  g += 0.1098 * x;
  b += 0.1412 * x;
  x = c1 * m * y * k;
  r += 0.1333 * x;
  x = c * m1 * y1 * k1;
  g += 0.6784 * x;
  b += 0.9373 * x;
  x = c * m1 * y1 * k;
  g += 0.0588 * x;
  b += 0.1412 * x;
  x = c * m1 * y * k1;
  g += 0.6510 * x;
  b += 0.3137 * x;
  x = c * m1 * y * k;
  g += 0.0745 * x;
  x = c * m * y1 * k1;
  r += 0.1804 * x;
  g += 0.1922 * x;
  b += 0.5725 * x;
  x = c * m * y1 * k;
  b += 0.0078 * x;
  x = c * m * y * k1;
  r += 0.2118 * x;
  g += 0.2119 * x;
  b += 0.2235 * x;
  out[0] = clamp8(r * 255);
  out[1] = clamp8(g * 255);
  out[2] = clamp8(b * 255);
}

void rgbToCmyk(const uint8_t* in, uint8_t* out) {
  int c = 255 - in[0], m = 255 - in[1], y = 255 - in[2];
  // The share common to all three inks moves entirely into black, so at least one of C, M and Y
  // becomes 0 and no difference can be negative. RGB (200, 100, 50) gives inks 55, 155, 205, then
  // k = 55 and the result (0, 100, 150, 55).
  int k = std::min({c, m, y});
  out[0] = static_cast<uint8_t>(c - k);
  out[1] = static_cast<uint8_t>(m - k);
  out[2] = static_cast<uint8_t>(y - k);
  out[3] = static_cast<uint8_t>(k);
}

// The weights add up to 1, so white stays 255 and black 0; pure green gives 0.59 * 255 = 150.45,
// stored as 150.
uint8_t rgbToGray(const uint8_t* in) {
  return clamp8(0.3 * in[0] + 0.59 * in[1] + 0.11 * in[2]);
}

// RGB pixels to the target model by the device formulas, many at a time. Sources that need lcms
// (ICC-based or Lab) are turned into sRGB first and come through here too.
void fromRgb(const uint8_t* rgb, size_t count, ColorConversion target, uint8_t* out) {
  // The output pointer moves by 1, 4 or 3 bytes a pixel, so out must hold count *
  // targetComponents(target) bytes.
  for (size_t i = 0; i < count; ++i, rgb += 3) {
    switch (target) {
      case ColorConversion::Gray:
        *out++ = rgbToGray(rgb);
        break;
      case ColorConversion::Cmyk:
        rgbToCmyk(rgb, out);
        out += 4;
        break;
      default:
        std::copy(rgb, rgb + 3, out);
        out += 3;
        break;
    }
  }
}

// Output buffers are sized from this number, so it has to agree with targetModel and with what
// fromRgb writes per pixel.
int targetComponents(ColorConversion target) {
  return target == ColorConversion::Gray ? 1 : (target == ColorConversion::Cmyk ? 4 : 3);
}

PixelModel targetModel(ColorConversion target) {
  return target == ColorConversion::Gray
             ? PixelModel::Gray
             : (target == ColorConversion::Cmyk ? PixelModel::Cmyk : PixelModel::Rgb);
}

// Owns the lcms handles, so every early return in lcmsToRgb releases what was created up to then.
// The context goes last because the profiles and the transform were created in it. A copy would
// free the same handles twice.
struct LcmsTransform {
  cmsContext context = nullptr;
  cmsHPROFILE source = nullptr;
  cmsHPROFILE srgb = nullptr;
  cmsHTRANSFORM transform = nullptr;
  ~LcmsTransform() {
    if (transform) cmsDeleteTransform(transform);
    if (source) cmsCloseProfile(source);
    if (srgb) cmsCloseProfile(srgb);
    if (context) cmsDeleteContext(context);
  }
};

// Converts `count` pixels of `kind` to sRGB bytes through lcms2. Lab input is given as doubles.
bool lcmsToRgb(Kind kind, const std::vector<uint8_t>& profile, const void* in, size_t count, uint8_t* rgb) {
  // Each call builds its own context, profiles and transform, so concurrent calls share no lcms
  // state.
  LcmsTransform t;
  t.context = cmsCreateContext(nullptr, nullptr);
  if (!t.context) return false;
  cmsUInt32Number inFormat;
  if (kind == Kind::Lab) {
    t.source = cmsCreateLab4ProfileTHR(t.context, nullptr);
    inFormat = TYPE_Lab_DBL;
  } else {
    t.source =
        cmsOpenProfileFromMemTHR(t.context, profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    inFormat = kind == Kind::Gray ? TYPE_GRAY_8 : (kind == Kind::Rgb ? TYPE_RGB_8 : TYPE_CMYK_8);
    if (t.source) {
      cmsColorSpaceSignature sig = cmsGetColorSpace(t.source);
      // The input format was chosen from the component count, not from the profile, so the two
      // must agree. A one-component space carrying an RGB profile returns false here.
      bool fits = (kind == Kind::Gray && sig == cmsSigGrayData) ||
                  (kind == Kind::Rgb && sig == cmsSigRgbData) ||
                  (kind == Kind::Cmyk && sig == cmsSigCmykData);
      if (!fits) return false;
    }
  }
  if (!t.source) return false;
  t.srgb = cmsCreate_sRGBProfileTHR(t.context);
  // Black point compensation maps the source's darkest tone onto that of sRGB, which keeps shadow
  // detail from being clipped to black.
  t.transform = cmsCreateTransformTHR(t.context, t.source, inFormat, t.srgb, TYPE_RGB_8,
                                      INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
  if (!t.transform) return false;
  // cmsDoTransform takes a 32-bit count.
  const size_t inPixel =
      kind == Kind::Lab ? 3 * sizeof(double) : (kind == Kind::Gray ? 1 : (kind == Kind::Rgb ? 3 : 4));
  const size_t chunk = 1 << 20;
  // 2,500,000 pixels go through as two chunks of 1,048,576 and a last one of 402,848. Offsets are
  // in bytes: inPixel per pixel on the input side, 3 on the output side.
  for (size_t done = 0; done < count; done += chunk) {
    size_t n = std::min(chunk, count - done);
    cmsDoTransform(t.transform, static_cast<const uint8_t*>(in) + done * inPixel, rgb + done * 3,
                   static_cast<cmsUInt32Number>(n));
  }
  return true;
}

// Converts `count` pixels (8-bit samples of `kind`) into `out` in the target model.
bool convertPixels(Kind kind, const ColorSpaceInfo& space, bool icc, const uint8_t* in, size_t count,
                   const std::vector<double>& labDecode, ColorConversion target, uint8_t* out) {
  const int outComps = targetComponents(target);
  // Lab and ICC-based samples take two steps: lcms to sRGB in a temporary buffer, then the device
  // formulas to the target. Nothing is written to out until the first step has succeeded.
  if (kind == Kind::Lab || icc) {
    std::vector<uint8_t> rgb(count * 3);
    bool ok;
    if (kind == Kind::Lab) {
      std::vector<double> lab(count * 3);
      for (size_t i = 0; i < count * 3; ++i) {
        int c = static_cast<int>(i % 3);
        double lo = labDecode[2 * c], hi = labDecode[2 * c + 1];
        // Maps a byte linearly onto the component's range, as lcms expects real Lab values here.
        // With a range of -128..127, byte 0 gives -128, byte 128 gives 0 and byte 255 gives 127.
        // labDecode must hold six numbers, a low and high pair per component.
        lab[i] = lo + in[i] / 255.0 * (hi - lo);
      }
      ok = lcmsToRgb(kind, {}, lab.data(), count, rgb.data());
    } else {
      ok = lcmsToRgb(kind, space.iccProfile, in, count, rgb.data());
    }
    if (ok) {
      fromRgb(rgb.data(), count, target, out);
      return true;
    }
    // Lab has no device formula in the loop below, so without lcms the conversion fails.
    if (kind == Kind::Lab) return false;
    // An unreadable profile: fall back to the device space with the same number of components.
  }
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = in;
    uint8_t rgb[3];
    switch (kind) {
      case Kind::Gray:
        if (target == ColorConversion::Gray) {
          out[0] = p[0];
        } else if (target == ColorConversion::Cmyk) {
          out[0] = out[1] = out[2] = 0;
          out[3] = static_cast<uint8_t>(255 - p[0]);
        } else {
          out[0] = out[1] = out[2] = p[0];
        }
        in += 1;
        break;
      case Kind::Rgb:
        fromRgb(p, 1, target, out);
        in += 3;
        break;
      case Kind::Cmyk:
        if (target == ColorConversion::Cmyk) {
          std::copy(p, p + 4, out);
        } else if (target == ColorConversion::Gray) {
          // Through the same RGB a reader shows, so the gray matches what was seen.
          cmykToRgb(p, rgb);
          out[0] = rgbToGray(rgb);
        } else {
          cmykToRgb(p, rgb);
          std::copy(rgb, rgb + 3, out);
        }
        in += 4;
        break;
      default:
        return false;
    }
    out += outComps;
  }
  return true;
}

// Returns exactly six numbers, as convertPixels needs: the first six of /Decode when there are
// that many, otherwise L from 0 to 100 with a and b from the space's range. Only Lab input uses
// them.
std::vector<double> labDecodeOf(const ColorSpaceInfo& space, const std::vector<double>& decode) {
  if (decode.size() >= 6) return {decode.begin(), decode.begin() + 6};
  return {0, 100, space.labRange[0], space.labRange[1], space.labRange[2], space.labRange[3]};
}

}  // namespace

// Needs no pixels, so it can be asked before an image is decoded; convertImageColors asks it again
// itself.
bool conversionApplies(const ColorSpaceInfo& space, ColorConversion target) {
  if (target == ColorConversion::Keep || !space.known()) return false;
  if (space.family == ColorFamily::Indexed) {
    // An indexed image is judged by the colours in its palette, not by its one-component samples.
    Kind base = kindOf(space.baseFamily, space.baseComponents);
    return base != Kind::Unsupported && !kindMatches(base, target);
  }
  Kind kind = kindOf(space.family, space.components);
  if (kind == Kind::Unsupported) return false;
  if (space.family == ColorFamily::IccBased && !space.unitRange) return false;
  return !kindMatches(kind, target);
}

// Nullopt covers both a conversion that does not apply and one that failed. The input image is not
// modified in either case, so the caller can keep using it.
std::optional<PixelImage> convertImageColors(const PixelImage& image, const ColorSpaceInfo& space,
                                             const std::vector<double>& decode, ColorConversion target) {
  if (!conversionApplies(space, target) || !image.valid()) return std::nullopt;
  PixelImage out;
  out.width = image.width;
  out.height = image.height;
  if (space.family == ColorFamily::Indexed) {
    Kind base = kindOf(space.baseFamily, space.baseComponents);
    // hival is the highest index, so a value of 255 means 256 entries; over a three-component base
    // the palette must then hold 768 bytes. The check below keeps convertPixels from reading past
    // a shorter palette.
    const size_t entries = static_cast<size_t>(space.hival + 1);
    if (image.palette.size() < entries * space.baseComponents) return std::nullopt;
    ColorSpaceInfo baseSpace;
    baseSpace.family = space.baseFamily;
    baseSpace.components = space.baseComponents;
    baseSpace.iccProfile = space.iccProfile;
    std::copy(std::begin(space.labRange), std::end(space.labRange), std::begin(baseSpace.labRange));
    // Lookup bytes span each component's range: L 0..100, a and b their /Range.
    std::vector<double> baseDecode = labDecodeOf(baseSpace, {});
    out.model = PixelModel::Indexed;
    out.components = 1;
    // Pixel indices are kept and only the palette is converted, so the colour work depends on the
    // number of entries and not on the image's size.
    out.samples = image.samples;
    out.paletteBase = targetModel(target);
    out.palette.resize(entries * targetComponents(target));
    if (!convertPixels(base, baseSpace, space.baseFamily == ColorFamily::IccBased, image.palette.data(),
                       entries, baseDecode, target, out.palette.data()))
      return std::nullopt;
    return out;
  }
  Kind kind = kindOf(space.family, space.components);
  out.model = targetModel(target);
  out.components = targetComponents(target);
  // The cast comes before the multiplication so that the product is computed in size_t; 50,000 by
  // 50,000 pixels would overflow a 32-bit int.
  const size_t pixels = static_cast<size_t>(image.width) * image.height;
  out.samples.resize(pixels * out.components);
  // The decode array affects Lab images only; samples of other kinds are converted from their
  // bytes as they stand.
  if (!convertPixels(kind, space, space.family == ColorFamily::IccBased, image.samples.data(), pixels,
                     labDecodeOf(space, decode), target, out.samples.data()))
    return std::nullopt;
  return out;
}

}  // namespace pdfopt
