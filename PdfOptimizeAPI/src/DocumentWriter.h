// Writing the processed document: a temporary file beside the output, checked, renamed when complete.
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
// Every write is checked, and what was written is read back (checkWrittenFile, with password)
// before it takes the name; a file that does not read back is written once more without object
// streams and with a cross-reference table, and when that one fails too, nothing is saved.
// The output appears only when completely written and sound; on failure nothing is left behind
// and the error is thrown, with the system's reason where a write failed.
void writeDocument(QPDF& pdf, const std::string& outputPath, const Options& options, long long inputSize,
                   const std::string& password);

}  // namespace pdfopt
