// Whole-file reading and writing.
#include "Files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

// Binary mode keeps the bytes unchanged. An empty file and one that cannot be opened give the same
// result.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool writeFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  // Flushing first brings errors of buffered writes, such as a full disk, into the result.
  return static_cast<bool>(out.flush());
}

long long fileSize(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<long long>(size);
}

}  // namespace testsupport
