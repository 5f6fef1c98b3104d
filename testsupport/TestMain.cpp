// Test entry point: every run gets its own HOME, XDG and temporary folders, so no test touches the
// user's files or leaves any behind; widget tests get a QApplication, the others a QCoreApplication.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#ifdef VINDORAX_TEST_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <cstdlib>
#include <string>

#include <unistd.h>

int main(int argc, char** argv) {
  std::string home = "/tmp/vindorax-test-XXXXXX";
  if (!mkdtemp(home.data())) return 2;
  setenv("HOME", home.c_str(), 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    const std::string sub = home + "/" + (name + 4);
    setenv(name, sub.c_str(), 1);
  }
  setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
  QDir().mkpath(QString::fromStdString(home + "/runtime"));
  QFile::setPermissions(QString::fromStdString(home + "/runtime"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // Temporary files of the tests and of the programs they start stay inside the home too.
  setenv("TMPDIR", (home + "/tmp").c_str(), 1);
  QDir().mkpath(QString::fromStdString(home + "/tmp"));

#ifdef VINDORAX_TEST_WIDGETS
  QApplication app(argc, argv);
#else
  QCoreApplication app(argc, argv);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (!std::getenv("VINDORAX_KEEP_TEST_HOME")) QDir(QString::fromStdString(home)).removeRecursively();
  return result;
}
