// Reads image XObject dictionaries and colour spaces into plain values.
#include "images/ImageDescription.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cmath>
#include <exception>

namespace pdfopt {

namespace {

// Larger images are left alone: decoding them would need more memory than the job may take.
constexpr int64_t kMaxSamples = int64_t{1} << 29;
// With both sides capped at 262144 and at most 4 components, the product in supported() stays
// within 2^38, so its 64-bit arithmetic cannot overflow.
constexpr int kMaxSide = 1 << 18;

// A missing /Range counts as 0..1, the PDF default for ICCBased. For 3 components the first six
// entries must read 0 1 0 1 0 1; a shorter array or a non-number gives false, and extra entries
// are ignored.
bool isUnitRange(QPDFObjectHandle range, int components) {
  if (!range.isArray()) return true;
  if (range.getArrayNItems() < 2 * components) return false;
  for (int i = 0; i < 2 * components; ++i) {
    QPDFObjectHandle v = range.getArrayItem(i);
    if (!v.isNumber() || v.getNumericValue() != (i % 2 == 0 ? 0.0 : 1.0)) return false;
  }
  return true;
}

// Takes the full names and the short inline-image ones. Another name, such as /Pattern, leaves the
// family Unknown with 0 components, which known() reports as false.
ColorSpaceInfo familyFromName(const std::string& name) {
  ColorSpaceInfo info;
  if (name == "/DeviceGray" || name == "/G") {
    info.family = ColorFamily::DeviceGray;
    info.components = 1;
  } else if (name == "/DeviceRGB" || name == "/RGB") {
    info.family = ColorFamily::DeviceRgb;
    info.components = 3;
  } else if (name == "/DeviceCMYK" || name == "/CMYK") {
    info.family = ColorFamily::DeviceCmyk;
    info.components = 4;
  }
  info.unitRange = info.components > 0;
  return info;
}

// Lets a palette be given as a string or as a stream; other object types give an empty vector.
// getStreamData throws when the stream's filters cannot be undone at this level, and
// describeColorSpace turns that into an Unknown space.
std::vector<uint8_t> bytesOf(QPDFObjectHandle object) {
  std::vector<uint8_t> out;
  if (object.isString()) {
    std::string s = object.getStringValue();
    out.assign(s.begin(), s.end());
  } else if (object.isStream()) {
    auto buffer = object.getStreamData(qpdf_dl_generalized);
    out.assign(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
  }
  return out;
}

// Each branch sets the family only after its checks have passed, so an early return hands back an
// Unknown space rather than a half-filled one.
ColorSpaceInfo describeSpace(QPDFObjectHandle space, int depth) {
  ColorSpaceInfo info;
  // Only Indexed recurses, through its base. The limit ends the descent when a damaged file makes
  // a palette its own base: the deepest call returns Unknown and each level above then rejects its
  // base.
  if (depth > 4) return info;
  if (space.isName()) return familyFromName(space.getName());
  if (!space.isArray() || space.getArrayNItems() < 1) return info;
  QPDFObjectHandle head = space.getArrayItem(0);
  if (!head.isName()) return info;
  const std::string name = head.getName();
  const int n = space.getArrayNItems();
  // An array such as [/DeviceRGB] means the same as the bare name. Past this line element 1
  // exists, which the branches below rely on.
  if (n == 1) return familyFromName(name);

  if (name == "/ICCBased") {
    QPDFObjectHandle stream = space.getArrayItem(1);
    if (!stream.isStream()) return info;
    QPDFObjectHandle dict = stream.getDict();
    QPDFObjectHandle nObj = dict.getKey("/N");
    if (!nObj.isInteger()) return info;
    int comps = static_cast<int>(nObj.getIntValue());
    if (comps != 1 && comps != 3 && comps != 4) return info;
    info.family = ColorFamily::IccBased;
    info.components = comps;
    info.unitRange = isUnitRange(dict.getKey("/Range"), comps);
    info.iccProfile = bytesOf(stream);
    return info;
  }
  if (name == "/CalGray" || name == "/CalRGB") {
    info.family = name == "/CalGray" ? ColorFamily::CalGray : ColorFamily::CalRgb;
    info.components = name == "/CalGray" ? 1 : 3;
    info.unitRange = true;
    return info;
  }
  if (name == "/Lab") {
    info.family = ColorFamily::Lab;
    info.components = 3;
    info.unitRange = false;
    QPDFObjectHandle dict = space.getArrayItem(1);
    QPDFObjectHandle range = dict.isDictionary() ? dict.getKey("/Range") : QPDFObjectHandle::newNull();
    // /Range covers only a and b, as amin amax bmin bmax. A shorter array leaves the -100..100
    // defaults, and a non-numeric entry keeps the default for its own position.
    if (range.isArray() && range.getArrayNItems() >= 4) {
      for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle v = range.getArrayItem(i);
        if (v.isNumber()) info.labRange[i] = v.getNumericValue();
      }
    }
    return info;
  }
  if (name == "/Separation") {
    if (n < 4) return info;
    info.family = ColorFamily::Separation;
    info.components = 1;
    info.unitRange = true;
    return info;
  }
  if (name == "/DeviceN") {
    if (n < 4 || !space.getArrayItem(1).isArray()) return info;
    int comps = space.getArrayItem(1).getArrayNItems();
    // Up to 32 colorants are described here, but supported() takes only 1, 3 or 4 components: a
    // two-colorant space is known, yet an image that uses it directly is left alone.
    if (comps < 1 || comps > 32) return info;
    info.family = ColorFamily::DeviceN;
    info.components = comps;
    info.unitRange = true;
    return info;
  }
  if (name == "/Indexed" || name == "/I") {
    if (n < 4) return info;
    // The base may be a space of another family but not a second palette, since entries must be
    // colours and not further indexes.
    ColorSpaceInfo base = describeSpace(space.getArrayItem(1), depth + 1);
    QPDFObjectHandle hival = space.getArrayItem(2);
    if (!base.known() || base.family == ColorFamily::Indexed || !hival.isInteger()) return info;
    int hi = static_cast<int>(hival.getIntValue());
    if (hi < 0 || hi > 255) return info;
    std::vector<uint8_t> lookup = bytesOf(space.getArrayItem(3));
    // Entries run from 0 to hival inclusive: hival 255 over an RGB base needs 256 * 3 = 768 bytes.
    // The resize also cuts a longer table, so the palette size always matches hival and the base.
    size_t needed = static_cast<size_t>(hi + 1) * base.components;
    // Readers treat a short table as padded with zeros; doing the same keeps the look.
    lookup.resize(needed, 0);
    info.family = ColorFamily::Indexed;
    // The image data holds one index per pixel, whatever the base has. Indexes are not 0..1
    // values, hence unitRange is false here while the base's own answer is kept in baseUnitRange.
    info.components = 1;
    info.unitRange = false;
    info.baseFamily = base.family;
    info.baseComponents = base.components;
    info.baseUnitRange = base.unitRange;
    // The profile of an ICCBased base, like the Lab range below, goes into the same field a direct
    // space would use; baseFamily tells that it applies to the palette entries.
    info.iccProfile = std::move(base.iccProfile);
    std::copy(std::begin(base.labRange), std::end(base.labRange), std::begin(info.labRange));
    info.hival = hi;
    info.palette = std::move(lookup);
    return info;
  }
  return info;
}

// An absent filter gives an empty list. A non-name entry becomes "?", which matches no known
// filter, so encodingOf answers Other instead of overlooking a step in the chain.
std::vector<std::string> filterNames(QPDFObjectHandle filter) {
  std::vector<std::string> names;
  if (filter.isName()) {
    names.push_back(filter.getName());
  } else if (filter.isArray()) {
    for (int i = 0; i < filter.getArrayNItems(); ++i) {
      QPDFObjectHandle item = filter.getArrayItem(i);
      names.push_back(item.isName() ? item.getName() : std::string("?"));
    }
  }
  return names;
}

bool isGeneralFilter(const std::string& f) {
  return f == "/FlateDecode" || f == "/Fl" || f == "/LZWDecode" || f == "/LZW" || f == "/RunLengthDecode" ||
         f == "/RL" || f == "/ASCII85Decode" || f == "/A85" || f == "/ASCIIHexDecode" || f == "/AHx";
}

// An empty list counts as Samples because the loop finds nothing to object to. An image codec is
// recognised only when it stands alone: /FlateDecode followed by /DCTDecode gives Other, since the
// stored bytes are then not a JPEG file.
StoredEncoding encodingOf(const std::vector<std::string>& filters) {
  bool allGeneral = true;
  for (const auto& f : filters) allGeneral = allGeneral && isGeneralFilter(f);
  if (allGeneral) return StoredEncoding::Samples;
  if (filters.size() != 1) return StoredEncoding::Other;
  const std::string& f = filters.front();
  if (f == "/DCTDecode" || f == "/DCT") return StoredEncoding::Jpeg;
  if (f == "/JPXDecode") return StoredEncoding::Jpx;
  if (f == "/JBIG2Decode") return StoredEncoding::Jbig2;
  if (f == "/CCITTFaxDecode" || f == "/CCF") return StoredEncoding::Ccitt;
  return StoredEncoding::Other;
}

// /DecodeParms may be one dictionary or an array parallel to the filters. The first entry is the
// right one because the caller asks only when CCITT is the sole filter. Absent or wrongly typed
// keys keep the CcittParams defaults.
CcittParams ccittParameters(QPDFObjectHandle parms) {
  CcittParams p;
  if (parms.isArray() && parms.getArrayNItems() > 0) parms = parms.getArrayItem(0);
  if (!parms.isDictionary()) return p;
  auto intKey = [&](const char* key, int& out) {
    QPDFObjectHandle v = parms.getKey(key);
    if (v.isInteger()) out = static_cast<int>(v.getIntValue());
  };
  auto boolKey = [&](const char* key, bool& out) {
    QPDFObjectHandle v = parms.getKey(key);
    if (v.isBool()) out = v.getBoolValue();
  };
  intKey("/K", p.k);
  intKey("/Columns", p.columns);
  intKey("/Rows", p.rows);
  boolKey("/EndOfLine", p.endOfLine);
  boolKey("/EncodedByteAlign", p.encodedByteAlign);
  boolKey("/EndOfBlock", p.endOfBlock);
  boolKey("/BlackIs1", p.blackIs1);
  return p;
}

}  // namespace

// Indexed and Lab are tested first because their component counts, 1 and 3, would otherwise pass
// for Gray and Rgb. The result describes layout, not colour: a Separation tint is laid out as
// Gray.
PixelModel ColorSpaceInfo::model() const {
  if (family == ColorFamily::Indexed) return PixelModel::Indexed;
  if (family == ColorFamily::Lab) return PixelModel::Lab;
  switch (components) {
    case 1:
      return PixelModel::Gray;
    case 3:
      return PixelModel::Rgb;
    default:
      return PixelModel::Cmyk;
  }
}

PixelModel ColorSpaceInfo::baseModel() const {
  if (baseFamily == ColorFamily::Lab) return PixelModel::Lab;
  switch (baseComponents) {
    case 1:
      return PixelModel::Gray;
    case 3:
      return PixelModel::Rgb;
    default:
      return PixelModel::Cmyk;
  }
}

// An ICCBased space qualifies only with 0..1 ranges.
bool ColorSpaceInfo::deviceLike() const {
  switch (family) {
    case ColorFamily::DeviceGray:
    case ColorFamily::DeviceRgb:
    case ColorFamily::DeviceCmyk:
    case ColorFamily::CalGray:
    case ColorFamily::CalRgb:
      return true;
    case ColorFamily::IccBased:
      return unitRange;
    default:
      return false;
  }
}

// The side checks come first because they bound the product at the end. They also reject the zero
// width that describeImage leaves after a failure.
bool ImageDescription::supported() const {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  if (imageMask) {
    if (bitsPerComponent != 1 && bitsPerComponent != 0) return false;
  } else if (encoding == StoredEncoding::Jpx && !hasColorSpace) {
    // The codestream carries the space and depth; they are known once it is decoded.
  } else {
    if (!colorSpace.known()) return false;
    if (colorSpace.components != 1 && colorSpace.components != 3 && colorSpace.components != 4) return false;
    switch (bitsPerComponent) {
      case 1:
      case 2:
      case 4:
      case 8:
        break;
      case 16:
        // Palettes hold at most 256 entries, and PDF allows Indexed samples of no more than 8
        // bits.
        if (isIndexed()) return false;
        break;
      default:
        return false;
    }
  }
  // components() is 0 for a JPX image without /ColorSpace, so it is counted as at least one. The
  // limit is inclusive: 16384 x 8192 CMYK is exactly 2^29 samples and passes, one more row does
  // not.
  return static_cast<int64_t>(width) * height * std::max(1, components()) <= kMaxSamples;
}

// A 1-bit Indexed or Separation image counts as well; 1-bit RGB does not, as its pixels have three
// samples.
bool ImageDescription::isBitonal() const {
  return imageMask || (bitsPerComponent == 1 && components() == 1);
}

// The order decides: a 1-bit soft mask is Other, not Bitonal, and a 1-bit palette image is
// Bitonal, not Color. A JPX image without /ColorSpace has family Unknown and ends as Other.
ImageClass ImageDescription::imageClass() const {
  if (isSoftMaskImage) return ImageClass::Other;
  if (isBitonal()) return ImageClass::Bitonal;
  switch (colorSpace.family) {
    case ColorFamily::DeviceGray:
    case ColorFamily::CalGray:
      return ImageClass::Monochrome;
    case ColorFamily::IccBased:
      return colorSpace.components == 1 ? ImageClass::Monochrome : ImageClass::Color;
    case ColorFamily::DeviceRgb:
    case ColorFamily::DeviceCmyk:
    case ColorFamily::CalRgb:
    case ColorFamily::Lab:
    case ColorFamily::Indexed:
    case ColorFamily::Separation:
    case ColorFamily::DeviceN:
      return ImageClass::Color;
    case ColorFamily::Unknown:
      break;
  }
  return ImageClass::Other;
}

bool ImageDescription::hasNonDefaultDecode() const {
  if (decode.empty()) return false;
  const int comps = components();
  if (static_cast<int>(decode.size()) < 2 * comps) return false;  // readers ignore a short array
  if (isIndexed()) {
    // The default for indexes is 0 to 2^bits - 1, so a 4-bit image has [0 15] as its identity, and
    // [0 1] counts as a change.
    double maxIndex = std::ldexp(1.0, bitsPerComponent) - 1;
    return decode[0] != 0 || decode[1] != maxIndex;
  }
  // Image masks are exempt because their colorSpace is never filled in and its unitRange stays
  // false, although their default is plainly [0 1].
  if (!imageMask && !colorSpace.unitRange) return true;  // compared against /Range: keep as given
  for (int i = 0; i < comps; ++i)
    if (decode[2 * i] != 0 || decode[2 * i + 1] != 1) return true;
  return false;
}

// An unreadable profile or palette stream makes the whole space Unknown instead of failing the
// caller.
ColorSpaceInfo describeColorSpace(QPDFObjectHandle space) {
  try {
    return describeSpace(space, 0);
  } catch (const std::exception&) {
    return ColorSpaceInfo{};
  }
}

bool isImageStream(QPDFObjectHandle object) {
  return object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image");
}

// Copies what is needed out of the qpdf objects. isSoftMaskImage is not set here, because the
// dictionary does not tell; the caller sets it before asking for imageClass(). An exception may
// leave later fields at their defaults, so the width is zeroed to make supported() fail.
ImageDescription describeImage(QPDFObjectHandle image) {
  ImageDescription d;
  try {
    if (!image.isStream()) return d;
    QPDFObjectHandle dict = image.getDict();
    auto intKey = [&](const char* key) {
      QPDFObjectHandle v = dict.getKey(key);
      // Clamping before the cast keeps huge values from wrapping into plausible sizes: they stay
      // above kMaxSide and negative ones become -1, both of which supported() rejects. A real such
      // as 100.7 is cut to 100, and a missing key gives 0.
      if (v.isInteger()) return static_cast<int>(std::clamp<long long>(v.getIntValue(), -1, 1 << 30));
      if (v.isReal()) return static_cast<int>(std::clamp(v.getNumericValue(), -1.0, 1e9));
      return 0;
    };
    d.width = intKey("/Width");
    d.height = intKey("/Height");
    d.bitsPerComponent = intKey("/BitsPerComponent");
    QPDFObjectHandle mask = dict.getKey("/ImageMask");
    d.imageMask = mask.isBool() && mask.getBoolValue();
    // A stencil mask has 1 bit per pixel by definition, so a missing or different entry is
    // overridden.
    if (d.imageMask) d.bitsPerComponent = 1;

    d.filters = filterNames(dict.getKey("/Filter"));
    d.encoding = encodingOf(d.filters);
    if (d.encoding == StoredEncoding::Ccitt) d.ccitt = ccittParameters(dict.getKey("/DecodeParms"));
    if (d.encoding == StoredEncoding::Jpeg) {
      QPDFObjectHandle parms = dict.getKey("/DecodeParms");
      // Jpeg means DCTDecode is the only filter, so the first entry of a parameter array belongs
      // to it.
      if (parms.isArray() && parms.getArrayNItems() > 0) parms = parms.getArrayItem(0);
      if (parms.isDictionary() && parms.getKey("/ColorTransform").isInteger())
        d.colorTransform = parms.getKey("/ColorTransform").getIntValue() ? 1 : 0;
    }

    QPDFObjectHandle space = dict.getKey("/ColorSpace");
    // This stays true when the space then proves unreadable, so a JPX image with a broken
    // /ColorSpace is rejected rather than treated as one that relies on its codestream.
    d.hasColorSpace = !space.isNull();
    if (!d.imageMask && d.hasColorSpace) d.colorSpace = describeColorSpace(space);

    QPDFObjectHandle decode = dict.getKey("/Decode");
    if (decode.isArray()) {
      // A non-number is stored as 0 rather than skipped, so the low and high values of later
      // components keep their positions.
      for (int i = 0; i < decode.getArrayNItems(); ++i) {
        QPDFObjectHandle v = decode.getArrayItem(i);
        d.decode.push_back(v.isNumber() ? v.getNumericValue() : 0.0);
      }
    }
    QPDFObjectHandle maskEntry = dict.getKey("/Mask");
    d.hasColorKeyMask = maskEntry.isArray();
    d.hasStencilMask = maskEntry.isStream();
    QPDFObjectHandle smask = dict.getKey("/SMask");
    d.hasSoftMask = smask.isStream();
    if (d.hasSoftMask) d.softMaskHasMatte = smask.getDict().hasKey("/Matte");
    QPDFObjectHandle inData = dict.getKey("/SMaskInData");
    if (inData.isInteger()) d.smaskInData = static_cast<int>(inData.getIntValue());
  } catch (const std::exception&) {
    d.width = 0;  // unsupported
  }
  return d;
}

}  // namespace pdfopt
