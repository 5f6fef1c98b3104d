// Temporary folders with mkdtemp.
#include "TempDir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vindorax-XXXXXX").string();
  // mkdtemp writes the final name into pattern itself.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder could be made");
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // With an error_code, a failed removal is not thrown as filesystem_error out of the destructor.
  std::filesystem::remove_all(m_path, ignored);
}

}  // namespace testsupport
