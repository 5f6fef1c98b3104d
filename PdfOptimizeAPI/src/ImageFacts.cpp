// Image classes, colour spaces and filters read from image dictionaries.
#include "ImageFacts.h"

#include <qpdf/QPDF.hh>

namespace pdfopt {
namespace {

// Turns image dictionaries into plain facts, leaving defaults where an entry is missing or has the
// wrong type instead of failing. colorSpaceFamily gives the family name and component count, and
// imageFacts combines these with the mask flag, depth and filters to choose the image's kind.
std::string withoutSlash(const std::string& name) {
  return !name.empty() && name[0] == '/' ? name.substr(1) : name;
}

}  // namespace

std::string colorSpaceFamily(QPDFObjectHandle space, int* components) {
  int n = 0;
  std::string family;
  if (space.isName()) {
    family = withoutSlash(space.getName());
    if (family == "DeviceGray" || family == "CalGray" || family == "G")
      n = 1;
    else if (family == "DeviceRGB" || family == "RGB")
      n = 3;
    else if (family == "DeviceCMYK" || family == "CMYK")
      n = 4;
  } else if (space.isArray() && space.getArrayNItems() > 0 && space.getArrayItem(0).isName()) {
    family = withoutSlash(space.getArrayItem(0).getName());
    if (family == "CalGray" || family == "Indexed" || family == "I" || family == "Separation") {
      // One sample per pixel is what counts here: an Indexed space gives 1 whatever its base has.
      n = 1;
    } else if (family == "CalRGB" || family == "Lab") {
      n = 3;
    } else if (family == "ICCBased" && space.getArrayNItems() > 1 && space.getArrayItem(1).isStream()) {
      long long count = 0;
      // A count outside 1 to 32 is treated as unknown and stays 0.
      if (space.getArrayItem(1).getDict().getKey("/N").getValueAsInt(count) && count > 0 && count <= 32)
        n = static_cast<int>(count);
    } else if (family == "DeviceN" && space.getArrayNItems() > 1 && space.getArrayItem(1).isArray()) {
      n = space.getArrayItem(1).getArrayNItems();
    } else if (family == "DeviceGray" || family == "DeviceRGB" || family == "DeviceCMYK") {
      n = family == "DeviceGray" ? 1 : family == "DeviceRGB" ? 3 : 4;
    }
  }
  if (components) *components = n;
  return family;
}

ImageFacts imageFacts(QPDFObjectHandle image, const ImageUse& use, QPDF& pdf) {
  ImageFacts facts;
  auto dict = image.getDict();
  auto mask = dict.getKey("/ImageMask");
  facts.imageMask = mask.isBool() && mask.getBoolValue();
  long long bpc = 0;
  if (dict.getKey("/BitsPerComponent").getValueAsInt(bpc) && bpc > 0 && bpc <= 16)
    facts.bitsPerComponent = static_cast<int>(bpc);
  // A stencil mask is one bit deep by definition, so this overrides whatever the dictionary says.
  if (facts.imageMask) facts.bitsPerComponent = 1;
  if (!facts.imageMask) facts.colorSpace = colorSpaceFamily(dict.getKey("/ColorSpace"), &facts.components);

  auto filter = dict.getKey("/Filter");
  if (filter.isName()) {
    facts.filters.push_back(withoutSlash(filter.getName()));
  } else if (filter.isArray()) {
    for (auto& f : filter.getArrayAsVector())
      if (f.isName()) facts.filters.push_back(withoutSlash(f.getName()));
  }

  if (use.isSoftMask) {
    auto owner = pdf.getObjectByObjGen(use.maskedImage);
    // Comparing object numbers shows whether the owner refers to this image through /SMask; if
    // not, it is reported as a plain mask.
    bool soft = owner.isStream() && owner.getDict().getKey("/SMask").isStream() &&
                owner.getDict().getKey("/SMask").getObjGen() == image.getObjGen();
    facts.kind = soft ? "smask" : "mask";
  } else if (facts.imageMask || facts.bitsPerComponent == 1) {
    // Tested before the colour space, so a 1-bit Indexed image counts as bitonal even when its
    // palette holds two colours.
    facts.kind = "bitonal";
  } else if (facts.components == 1 && facts.colorSpace != "Indexed" && facts.colorSpace != "I") {
    facts.kind = "monochrome";
  } else if (facts.components >= 1) {
    // Indexed images arrive here with one component, because the branch above leaves them out.
    facts.kind = "color";
  } else {
    // Reached when the component count is unknown, as for a JPEG 2000 image without a /ColorSpace.
    facts.kind = "other";
  }
  return facts;
}

}  // namespace pdfopt
