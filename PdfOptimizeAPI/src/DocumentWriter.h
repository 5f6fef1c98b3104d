// Writing the processed document: a temporary file beside the output, renamed when complete.
#pragma once

#include "Options.h"

#include <string>

class QPDF;

namespace pdfopt {

// Writes pdf to outputPath with its own security kept (an encrypted input stays encrypted the
// same way). With options.removeRedundantObjects, objects go into object streams with a
// cross-reference stream: new ones, or the input's own when the new ones do not make the file
// smaller than inputSize (the input's size) and the input's do better. A document that declares
// PDF/A-1, which allows neither, gets none.
// The output appears only when completely written; on failure nothing is left behind and the
// error is thrown.
void writeDocument(QPDF& pdf, const std::string& outputPath, const Options& options, long long inputSize);

}  // namespace pdfopt
