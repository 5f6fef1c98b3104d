// Which resources can lead to an image being drawn, so the walks over content skip what cannot.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <map>

namespace pdfopt::content {

// Whether the resources hold a Type 3 font (whose glyph procedures may draw images).
bool hasType3Font(QPDFObjectHandle resources);

// Whether content with these resources can draw an image at all, directly or through forms,
// patterns, soft masks or Type 3 glyphs. Answers for indirect resources are remembered.
class ImageReach {
 public:
  bool canDrawImages(QPDFObjectHandle resources);

 private:
  std::map<QPDFObjGen, bool> m_known;
};

}  // namespace pdfopt::content
