// Generated files: ours, edited, foreign, and what install and removal may do to each.
#include "automation/GeneratedFile.h"

#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using automation::GeneratedFile;
using automation::Overwrite;
using State = automation::GeneratedFile::State;

namespace {

// The owner's execute bit is included so that the test can check that write() applies the
// permissions it is given.
constexpr QFileDevice::Permissions kPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Gives empty bytes for a file that cannot be opened, so a missing file and an empty one look
// alike here.
QByteArray read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is closed on return, so the bytes are on disk before the caller asks for the state. A
// failed ASSERT leaves only this helper, not the calling test.
void overwriteWith(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// Takes one path through all its states with a single GeneratedFile, which must notice changes
// made behind its back.
TEST(GeneratedFile, AnEditOrAForeignFileIsReplacedOrRemovedOnlyWhenConfirmed) {
  QTemporaryDir dir(testsupport::testHome() + QStringLiteral("/generated-XXXXXX"));
  const QString path = dir.filePath(QStringLiteral("made/here/entry.desktop"));
  GeneratedFile file(path);
  EXPECT_EQ(file.state(), State::Absent);
  // The directories made/here do not exist yet, so write() has to create them.
  ASSERT_TRUE(file.write(QStringLiteral("[Desktop Entry]\nName=One\n"), kPermissions, Overwrite::OnlyOurs));
  EXPECT_EQ(file.state(), State::Ours);
  EXPECT_TRUE(QFileInfo(path).isExecutable());
  ASSERT_TRUE(file.write(QStringLiteral("[Desktop Entry]\nName=Two\n"), kPermissions, Overwrite::OnlyOurs));
  EXPECT_TRUE(read(path).startsWith("[Desktop Entry]\nName=Two\n"));
  EXPECT_EQ(QDir(dir.filePath(QStringLiteral("made/here"))).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("entry.desktop")})
      << "no temporary file is left";

  // Changing one name and keeping all other bytes gives Edited. Replacing the whole content, as
  // further down, gives Foreign.
  const QByteArray edited = read(path).replace("Name=Two", "Name=Mine");
  overwriteWith(path, edited);
  EXPECT_EQ(file.state(), State::Edited);
  EXPECT_FALSE(
      file.write(QStringLiteral("[Desktop Entry]\nName=Three\n"), kPermissions, Overwrite::OnlyOurs));
  EXPECT_FALSE(file.remove(Overwrite::OnlyOurs));
  EXPECT_EQ(read(path), edited) << "the user's edit stays until they agree";

  overwriteWith(path, "[Desktop Entry]\nName=Someone else's\n");
  EXPECT_EQ(file.state(), State::Foreign);
  EXPECT_FALSE(file.write(QStringLiteral("x\n"), kPermissions, Overwrite::OnlyOurs));
  // A confirmed write makes the foreign file ours again, so the removal after it needs no
  // confirmation.
  ASSERT_TRUE(file.write(QStringLiteral("[Desktop Entry]\nName=Four\n"), kPermissions, Overwrite::Confirmed));
  EXPECT_EQ(file.state(), State::Ours);
  ASSERT_TRUE(file.remove(Overwrite::OnlyOurs));
  EXPECT_EQ(file.state(), State::Absent);
}

}  // namespace
