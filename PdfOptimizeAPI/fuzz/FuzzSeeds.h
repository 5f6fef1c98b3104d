// The first inputs of the fuzz target: small PDFs made with the tests' builder, one for each kind
// of content the passes look at.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pdfopt::fuzz {

// Named documents, each a few kilobytes.
std::vector<std::pair<std::string, std::string>> seedDocuments();

}  // namespace pdfopt::fuzz
