// A private temporary folder for one test, removed with everything in it when the object goes.
#pragma once

#include <string>

namespace testsupport {

class TempDir {
 public:
  // Made in the system's temporary folder ($TMPDIR, which the test mains point into the run's
  // private folder).
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  // A path inside the folder.
  std::string path(const std::string& name) const { return m_path + "/" + name; }
  std::string file(const std::string& name) const { return path(name); }

 private:
  std::string m_path;
};

}  // namespace testsupport
