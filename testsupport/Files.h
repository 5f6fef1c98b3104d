// Reading and writing whole files in tests.
#pragma once

#include <string>

namespace testsupport {

// The file's bytes; empty when it cannot be read.
std::string readFile(const std::string& path);
// Writes the bytes, replacing the file; false when that failed.
bool writeFile(const std::string& path, const std::string& data);
// The file's size in bytes; -1 when it does not exist.
long long fileSize(const std::string& path);

}  // namespace testsupport
