// The check every written document passes before it takes its name: qpdf's writer can write files
// that no reader opens (a cross-reference stream without /W and /Index, say), so its output is not
// trusted blindly.
#pragma once

#include <cstddef>
#include <string>

namespace pdfopt {

// Reads the file at path back with qpdf as a strict reader, without any repair: the
// cross-reference data and the trailer must read, every object must parse, and the page tree must
// hold pageCount pages. Warnings about what objects hold (a null where a dictionary belongs, a
// stray "#" in a name) are not counted: a damaged input hands them on to its output, which readers
// open all the same. Returns why the file is not sound, "" when it is.
std::string checkWrittenFile(const std::string& path, const std::string& password, size_t pageCount);

}  // namespace pdfopt
