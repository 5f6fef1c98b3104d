// Inline images large enough to be worth recompressing become image XObjects, so the image
// pipeline downsamples and re-encodes them like any other; small ones stay in the content.
#pragma once

#include <cstddef>

class QPDF;

namespace pdfopt {

// Inline images whose data is at least this large are moved out of the content.
inline constexpr size_t kMinExternalizedInlineImage = 8192;

// Moves every inline image of at least minBytes of data, in page content and the form XObjects
// pages draw, into an image XObject drawn in its place. Content holding none stays untouched.
// Content that cannot be read is left as it is. Returns the number of streams rewritten.
int externalizeLargeInlineImages(QPDF& pdf, size_t minBytes = kMinExternalizedInlineImage);

}  // namespace pdfopt
