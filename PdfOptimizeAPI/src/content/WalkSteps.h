// A compact reading of a content stream for the walks that follow where images are drawn (the
// resolution walk and the image cut): only the operations that matter there, with their
// operands already read, made from the operations of ContentTokens.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pdfopt::content {

// Paths are folded into ClipPath steps (only paths that end in a clip matter here), and runs of
// text-showing operators into one ShowText.
struct WalkStep {
  enum Kind : unsigned char {
    Save,          // q
    Restore,       // Q
    Concat,        // cm a b c d e f
    Draw,          // /name Do
    ClipPath,      // W or W* on a path: v[0..3] = user-space box x0 y0 x1 y1 of its points
    SetPattern,    // /name scn or SCN
    SetExtGState,  // /name gs
    BeginText,     // BT
    SetFont,       // /name size Tf (v[0] = size)
    TextMatrix,    // a b c d e f Tm
    HorizScale,    // Tz (v[0])
    Rise,          // Ts (v[0])
    ShowText,      // Tj, TJ, ' or "
  };
  Kind kind;
  uint32_t site = 0;  // Draw: index into WalkSteps::sites
  double v[6] = {0, 0, 0, 0, 0, 0};
  std::string name;
};

// Where a `/Name Do` lies in the content: bytes [begin, end) hold the name and the operator.
struct DoSite {
  size_t begin = 0, end = 0;
  bool plain = true;    // the name is the only operand
  bool inText = false;  // between BT and ET, where q and Q are not allowed
};

struct WalkSteps {
  std::vector<WalkStep> steps;
  std::vector<DoSite> sites;  // one per Draw step
  size_t length = 0;          // bytes of decoded content read
  bool complete = true;       // false when the bytes could not be decoded to their end
  bool badToken = false;      // a token qpdf reports as bad was left out, as readers do
};

// The steps of content bytes. withText keeps the text operators (needed only where Type 3 fonts
// may be shown).
WalkSteps walkStepsOf(const std::string& bytes, bool withText);

// The same for a stream's data (form XObject, pattern, glyph procedure) and for a page's
// /Contents (a stream or an array of streams, read as one). Never throw.
std::shared_ptr<const WalkSteps> readStreamSteps(QPDFObjectHandle stream, bool withText);
std::shared_ptr<const WalkSteps> readPageSteps(QPDFObjectHandle page, bool withText);

// readPageSteps of many pages at once, the bytes decoded and read on up to `threads` threads:
// the same steps, in the order of pages (null where qpdf could not look up the /Contents).
std::vector<std::shared_ptr<const WalkSteps>> readPageStepsInParallel(
    const std::vector<QPDFObjectHandle>& pages, const std::vector<bool>& withText, int threads);

}  // namespace pdfopt::content
