// Real PDF files for tests. The larger corpus is optional: its folder is VINDORAX_CORPUS_DIR when
// set, else ../shared/corpus beside the source tree. A test that needs a corpus file and cannot
// find it is skipped, saying so:
//
//   const std::string input = testsupport::corpusFile("some.pdf");
//   if (input.empty()) GTEST_SKIP() << testsupport::corpusMissing("some.pdf");
#pragma once

#include <string>

namespace testsupport {

// The corpus folder; empty when it is not there.
std::string corpusFolder();
// A file of the corpus; empty when it is not there.
std::string corpusFile(const std::string& name);
// Why a test that needs `name` is skipped.
std::string corpusMissing(const std::string& name);

}  // namespace testsupport
