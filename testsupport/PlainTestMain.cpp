// Test entry point of the binaries without Qt: the run gets a private temporary folder ($TMPDIR),
// removed at the end, so nothing a test or a program it starts writes is left behind.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  std::string folder = "/tmp/vindorax-test-XXXXXX";
  if (!mkdtemp(folder.data())) return 2;
  setenv("TMPDIR", folder.c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (!std::getenv("VINDORAX_KEEP_TEST_HOME")) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  return result;
}
