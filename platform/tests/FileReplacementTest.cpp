// Tests of replacing a file: the name always holds a complete file, the old one goes to the Trash
// (by a link, or a verified copy) or away, and every failure leaves things as they were.
#include "platform/FileReplacement.h"

#include "platform/FileOperations.h"

#include "CaseName.h"
#include "SmallTmpfs.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace platform;

const QByteArray kOld = "%PDF-1.4 the old file\n";
const QByteArray kNew = "%PDF-1.4 the new file, complete\n";

// Where a row puts a file: in the test's home, or on a tmpfs of its own (another file system).
enum class Volume { Home, Tmpfs, FullTmpfs };

enum class Setup {
  None,
  NoTrashOnTheVolume,  // the volume's Trash cannot be made: the home Trash gets a copy
  TrashRefuses,        // no Trash can be used at all
  PrepareFails,
  FolderHasTheName,
};

enum class Trashed { Nowhere, HomeTrash, VolumeTrash };

struct Row {
  const char* name;
  // Equal values put both files on one file system. With Tmpfs here and Home for the new file, a
  // plain rename cannot work and the content has to be carried across.
  Volume destinationOn;
  Volume newFileOn;
  bool present;  // a file already has the destination's name
  TrashPolicy policy;
  NewFile use;
  Setup setup;
  bool succeeds;
  const char* message;  // part of the failure's message
  Trashed trashed;
};

const Row kRows[] = {
    {"new name, new file moved", Volume::Home, Volume::Home, false, TrashPolicy::MoveToTrash, NewFile::Move,
     Setup::None, true, "", Trashed::Nowhere},
    {"old file linked into the Trash", Volume::Home, Volume::Home, true, TrashPolicy::MoveToTrash,
     NewFile::Move, Setup::None, true, "", Trashed::HomeTrash},
    {"save a copy over an existing file", Volume::Home, Volume::Home, true, TrashPolicy::MoveToTrash,
     NewFile::Copy, Setup::None, true, "", Trashed::HomeTrash},
    {"overwrite without Trash", Volume::Home, Volume::Home, true, TrashPolicy::Discard, NewFile::Move,
     Setup::None, true, "", Trashed::Nowhere},
    {"existing file kept", Volume::Home, Volume::Home, true, TrashPolicy::KeepExisting, NewFile::Move,
     Setup::None, false, "a file has that name already", Trashed::Nowhere},
    {"Trash refuses", Volume::Home, Volume::Home, true, TrashPolicy::MoveToTrash, NewFile::Move,
     Setup::TrashRefuses, false, "could not be moved to the Trash, so it was kept", Trashed::Nowhere},
    {"preparing the new file fails", Volume::Home, Volume::Home, true, TrashPolicy::MoveToTrash,
     NewFile::Move, Setup::PrepareFails, false, "no tags today", Trashed::Nowhere},
    {"a folder has the name", Volume::Home, Volume::Home, true, TrashPolicy::Discard, NewFile::Move,
     Setup::FolderHasTheName, false, "a folder has that name", Trashed::Nowhere},
    {"new file from another file system", Volume::Tmpfs, Volume::Home, true, TrashPolicy::MoveToTrash,
     NewFile::Move, Setup::None, true, "", Trashed::VolumeTrash},
    {"no Trash on the volume: a verified copy in the home Trash", Volume::Tmpfs, Volume::Tmpfs, true,
     TrashPolicy::MoveToTrash, NewFile::Move, Setup::NoTrashOnTheVolume, true, "", Trashed::HomeTrash},
    {"full disk at the destination", Volume::FullTmpfs, Volume::Home, true, TrashPolicy::MoveToTrash,
     NewFile::Move, Setup::None, false, "No space left on device", Trashed::Nowhere},
};

class FileReplacement : public ::testing::TestWithParam<Row> {
 protected:
  // Rows that expect the old inode in the home Trash need this folder and XDG_DATA_HOME on one
  // file system, since a hard link cannot cross to another.
  QTemporaryDir m_dir{QDir(testsupport::testHome()).filePath(QStringLiteral("replace-XXXXXX"))};
  std::unique_ptr<testsupport::SmallTmpfs> m_tmpfs;

  static bool write(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
  }
  // The marker text keeps a file that cannot be opened apart from an empty one, and lets a row
  // expect a missing destination with a plain comparison.
  static QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  // Finds leftovers of a replacement by ".part" in their names. The Hidden and System filters are
  // needed because QDir otherwise leaves out dot files and special entries.
  static QStringList hiddenEntries(const QString& folder) {
    return QDir(folder)
        .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .filter(QStringLiteral(".part"));
  }
  // Makes the tmpfs at the first request for it and returns the same one later, so both files of a
  // row can share it. The caller has to check mounted() before using the path.
  QString folderOn(Volume volume) {
    if (volume == Volume::Home) return m_dir.path();
    if (!m_tmpfs) m_tmpfs = std::make_unique<testsupport::SmallTmpfs>(m_dir.path(), 256 * 1024);
    return m_tmpfs->path();
  }
  // XDG_DATA_HOME must be set: there is no fallback, and the test deletes this path at the start
  // of each row.
  static QString homeTrash() { return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash"); }
};

TEST_P(FileReplacement, TheNameAlwaysHoldsAWholeFile) {
  const Row& row = GetParam();
  // The checks expect exactly files/report.pdf in the Trash, a name that a leftover from an
  // earlier row would already occupy.
  QDir(homeTrash()).removeRecursively();
  const QString destinationFolder = folderOn(row.destinationOn);
  // Has to follow the folderOn call above, which creates m_tmpfs. One check is enough, because no
  // row puts just the new file on the tmpfs.
  if (m_tmpfs && !m_tmpfs->mounted()) GTEST_SKIP() << m_tmpfs->reason().toStdString();
  const QString destination = destinationFolder + QStringLiteral("/report.pdf");
  const QString newFolder = folderOn(row.newFileOn) + QStringLiteral("/new");
  ASSERT_TRUE(QDir().mkpath(newFolder));
  const QString newFile = newFolder + QStringLiteral("/compressed.pdf");
  // Too large for what is left of a full disk.
  const QByteArray newContent =
      row.destinationOn == Volume::FullTmpfs ? kNew + QByteArray(64 * 1024, 'n') : kNew;
  ASSERT_TRUE(write(newFile, newContent));
  if (row.setup == Setup::FolderHasTheName) {
    ASSERT_TRUE(QDir().mkpath(destination));
  } else if (row.present) {
    ASSERT_TRUE(write(destination, kOld));
    // Mode 0440 is unlike what a freshly written file normally gets, so finding it after the call
    // shows that it was taken from the old file.
    ASSERT_TRUE(QFile::setPermissions(destination, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
  }
  // The inode is noted before the call, as afterwards the name belongs to another file. Without an
  // old file lstat fails and the zeroed struct is not consulted.
  struct stat old {};
  ::lstat(QFile::encodeName(destination).constData(), &old);
  const QString uid = QString::number(::getuid());
  // A plain file under the name of the Trash folder, such as .Trash-1000 for user 1000, stops the
  // folder from being made.
  if (row.setup == Setup::NoTrashOnTheVolume) {
    ASSERT_TRUE(write(destinationFolder + QStringLiteral("/.Trash-") + uid, "not a folder"));
  }
  if (row.setup == Setup::TrashRefuses) {
    QDir().mkpath(qEnvironmentVariable("XDG_DATA_HOME"));
    ASSERT_TRUE(write(homeTrash(), "not a folder"));
  }
  // Filled last, since the writes above need room. The 4096 bytes left cannot take the new file of
  // 32 + 65536 = 65568 bytes, so copying it fails.
  if (row.destinationOn == Volume::FullTmpfs) {
    ASSERT_TRUE(m_tmpfs->fillLeaving(4096));
  }

  PrepareNewFile prepare;
  if (row.setup == Setup::PrepareFails)
    prepare = [](const QString&) { return Result<>::failure(QStringLiteral("no tags today")); };
  const Result<Replacement> result = replaceFile(destination, newFile, row.policy, row.use, prepare);
  // Takes away the plain file of the TrashRefuses row. A real Trash folder survives, because
  // QFile::remove deletes no directories, and is examined below.
  QFile::remove(homeTrash());

  EXPECT_EQ(bool(result), row.succeeds) << result.error.toStdString();
  EXPECT_TRUE(hiddenEntries(destinationFolder).isEmpty()) << "nothing is left beside the name";
  if (row.succeeds) {
    EXPECT_EQ(read(destination), newContent);
    EXPECT_EQ(QFileInfo::exists(newFile), row.use == NewFile::Copy);
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(destination).constData(), &info), 0);
    if (row.present) {
      EXPECT_EQ(info.st_mode & 0777, 0440u) << "the new file keeps the old one's permissions";
    }
  } else {
    EXPECT_TRUE(result.error.contains(QLatin1String(row.message))) << result.error.toStdString();
    // The value is read on failure too: its flags set a taken name and a refusing Trash apart from
    // other errors. A folder with the name does not count as nameTaken.
    EXPECT_EQ(result.value.nameTaken, row.policy == TrashPolicy::KeepExisting);
    EXPECT_EQ(result.value.trashRefused, row.setup == Setup::TrashRefuses);
    if (row.setup != Setup::FolderHasTheName) {
      EXPECT_EQ(read(destination), row.present ? kOld : "<missing>");
    }
    EXPECT_EQ(read(newFile), newContent) << "the new file is where it was";
  }

  QString trashRoot;
  if (row.trashed == Trashed::HomeTrash) trashRoot = homeTrash();
  if (row.trashed == Trashed::VolumeTrash) trashRoot = destinationFolder + QStringLiteral("/.Trash-") + uid;
  // Covers failures and discarded files alike: no copy of the old file may turn up in the home
  // Trash.
  if (trashRoot.isEmpty()) {
    EXPECT_TRUE(result.value.trashedPath.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(homeTrash() + QStringLiteral("/files/report.pdf")));
    return;
  }
  EXPECT_EQ(result.value.trashedPath, trashRoot + QStringLiteral("/files/report.pdf"));
  EXPECT_EQ(read(trashRoot + QStringLiteral("/files/report.pdf")), kOld);
  struct stat trashed {};
  ::stat(QFile::encodeName(result.value.trashedPath).constData(), &trashed);
  // Comparing inodes tells a link from a copy that merely has the same bytes.
  EXPECT_EQ(trashed.st_ino == old.st_ino, row.setup != Setup::NoTrashOnTheVolume)
      << "linked where a link can be made, else a copy";
  const QString info = QString::fromUtf8(read(trashRoot + QStringLiteral("/info/report.pdf.trashinfo")));
  // A volume Trash records the path relative to the volume's top folder, the home Trash the
  // absolute path. Percent-encoding spares the slashes.
  const QString recorded = row.trashed == Trashed::VolumeTrash ? QStringLiteral("report.pdf") : destination;
  EXPECT_TRUE(info.contains(QStringLiteral("\nPath=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(recorded, "/")) + QLatin1Char('\n')))
      << info.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, FileReplacement, ::testing::ValuesIn(kRows), testsupport::CaseName());

}  // namespace
