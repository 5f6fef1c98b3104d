// A compact reading of content streams: the operators that matter for where images are drawn,
// and the resource names a stream refers to.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pdfopt::walk {

// One operator of interest, with its operands already read. Paths are folded into ClipPath
// operators (only paths that end in a clip matter here), and runs of text-showing operators into
// one ShowText.
struct ContentOp {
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
  double v[6] = {0, 0, 0, 0, 0, 0};
  std::string name;
};

struct ParsedContent {
  std::vector<ContentOp> ops;
  bool complete = true;  // false when the stream could not be read to its end
};

// Reads a stream's data (form XObject, pattern, glyph procedure) as content. withText keeps the
// text operators (needed only where Type 3 fonts may be shown). Never throws.
std::shared_ptr<const ParsedContent> parseStreamContent(QPDFObjectHandle stream, bool withText);

// Same for a page's /Contents (a stream or an array of streams, read as one).
std::shared_ptr<const ParsedContent> parsePageContent(QPDFObjectHandle page, bool withText);

// Decoded bytes of a content stream, or of a page's array of them with a newline after each (as
// readers join them). False when any part cannot be decoded completely.
bool readContentBytes(QPDFObjectHandle contents, std::string& out);

// Every name token a content stream holds, anywhere (operands, inline image dictionaries,
// marked-content properties). ok is set false when the data could not be read completely, in
// which case the set must not be trusted to be complete.
std::set<std::string> contentNames(QPDFObjectHandle streamOrPage, bool isPage, bool* ok);

}  // namespace pdfopt::walk
