// Where the corpus is.
#include "Corpus.h"

#include <cstdlib>
#include <filesystem>

namespace testsupport {

namespace {

// A variable that is set but empty counts as unset. The fallback replaces the last component of
// the source folder: "/src/app" gives "/src/shared/corpus". The folder is not checked here, so
// corpusMissing can name the place that was searched.
std::string configuredFolder() {
  const char* fromEnvironment = std::getenv("VINDORAX_CORPUS_DIR");
  if (fromEnvironment && *fromEnvironment) return fromEnvironment;
  return (std::filesystem::path(VINDORAX_TEST_SOURCE_DIR).parent_path() / "shared" / "corpus").string();
}

}  // namespace

std::string corpusFolder() {
  const std::string folder = configuredFolder();
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec) ? folder : std::string();
}

std::string corpusFile(const std::string& name) {
  const std::string folder = corpusFolder();
  if (folder.empty()) return {};
  const std::string path = (std::filesystem::path(folder) / name).string();
  std::error_code ec;
  // With the error_code overload a failed lookup gives false instead of throwing; a folder of that
  // name counts as not found.
  return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

std::string corpusMissing(const std::string& name) {
  return "corpus file " + name + " not found in " + configuredFolder() +
         " (the corpus is optional; set VINDORAX_CORPUS_DIR to its folder)";
}

}  // namespace testsupport
