// Which character codes the document's content shows with each font dictionary.
#pragma once

#include "fonts/CodeMap.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <set>

namespace pdfopt {

struct FontUse {
  // A handle is a reference to the document object; qpdf reads through non-const calls.
  mutable QPDFObjectHandle font;
  std::set<CharCode> codes;
  bool understood = true;  // false when a shown string could not be split into codes
};

struct FontUsage {
  // Every indirect font dictionary of the resources of walked content, used or not.
  std::map<QPDFObjGen, FontUse> fonts;
  // Font program streams that must stay as they are: used by a form's default resources, by
  // a direct font dictionary, or by a font dictionary reachable where content is not walked.
  std::set<QPDFObjGen> blockedPrograms;
  // False when some content could not be read, so no code set above can be trusted.
  bool complete = true;
};

// Walks pages, form XObjects (with the text state they inherit), tiling patterns, soft-mask
// groups, annotation appearances and Type 3 glyph procedures, then the whole object graph.
FontUsage collectFontUsage(QPDF& pdf);

// The embedded font program streams a font dictionary uses (through its descendant for Type0).
std::vector<QPDFObjectHandle> fontPrograms(QPDFObjectHandle font);
// The CIDFont of a Type0 font, or the font itself for simple fonts.
QPDFObjectHandle glyphFont(QPDFObjectHandle font);

}  // namespace pdfopt
