// Tests of the file services: Trash, tags, copies that keep dates, modification and creation dates.
#include "platform/FileOperations.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

using namespace platform;

// Every test gets a new folder of its own, removed with the fixture. The Trash is outside it,
// under XDG_DATA_HOME, so items moved there are not cleaned up by this class.
class FileOperationsTest : public ::testing::Test {
 protected:
  QTemporaryDir m_dir{QDir(testsupport::testHome()).filePath(QStringLiteral("files-XXXXXX"))};

  QString path(const QString& name) const { return m_dir.filePath(name); }
  // Returns the full path of a closed file. It uses EXPECT because the ASSERT macros work only in
  // functions returning void.
  QString makeFile(const QString& name, const QByteArray& data = "%PDF-1.4\n") const {
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return file.fileName();
  }
  // A file that cannot be opened gives empty data, so comparing with non-empty content also proves
  // that the file exists.
  static QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Reads the attribute straight from the system, so writeTags is checked without relying on
  // readTags. A missing attribute, an empty one and one over 1024 bytes all give an empty array.
  static QByteArray rawTags(const QString& file) {
    char buffer[1024];
    const ssize_t size =
        ::getxattr(QFile::encodeName(file).constData(), "user.xdg.tags", buffer, sizeof buffer);
    return size < 0 ? QByteArray() : QByteArray(buffer, size);
  }
  // Visible entries of a folder, so stray temporary files of a copy show up.
  static QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }
};

TEST_F(FileOperationsTest, MoveToTrashMovesFilesAndFolders) {
  const QString file = makeFile(QStringLiteral("result.pdf"), "content");
  ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("folder/inner"))));
  const QString folder = path(QStringLiteral("folder"));
  const QString trashFiles = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files/");

  // A file and a folder with something inside must meet the same expectations: gone from the old
  // place and present under Trash/files.
  for (const QString& item : {file, folder}) {
    QString trashed;
    const Result<> result = moveToTrash(item, &trashed);
    ASSERT_TRUE(result) << result.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(item));
    EXPECT_TRUE(QFileInfo::exists(trashed)) << trashed.toStdString();
    EXPECT_TRUE(trashed.startsWith(trashFiles)) << trashed.toStdString();
  }
}

TEST_F(FileOperationsTest, TrashedItemsGetInfoFilesAndFreeNames) {
  const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
  QStringList trashed;
  for (int i = 0; i < 3; ++i) {
    // Each round has its own folder, so three files of the same name can be made, which then
    // collide in the Trash.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("round%1").arg(i))));
    // arg() replaces only %1; the percent sign before ".pdf" is no place marker and stays in the
    // name.
    const QString file = path(QStringLiteral("round%1/Report 50%.pdf").arg(i));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The round number as content shows that each name in the Trash belongs to the right file and
    // that no earlier item was overwritten.
    f.write(QByteArray::number(i));
    f.close();
    QString inTrash;
    ASSERT_TRUE(moveToTrash(file, &inTrash));
    trashed << QFileInfo(inTrash).fileName();
    EXPECT_EQ(readAll(inTrash), QByteArray::number(i));

    // The info file is named after the item in the Trash, extension included, as in "Report 50%
    // (2).pdf.trashinfo".
    const QString info =
        readAll(trash + QStringLiteral("/info/") + trashed.last() + QStringLiteral(".trashinfo"));
    const QStringList lines = info.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << info.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("[Trash Info]"));
    // The original path is percent-encoded with its slashes kept: the space becomes %20 and the
    // percent sign %25.
    EXPECT_EQ(lines[1], QStringLiteral("Path=") + QString::fromLatin1(QUrl::toPercentEncoding(file, "/")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("/Report%2050%25.pdf")));
    // "DeletionDate=" has 13 characters, so mid(13) leaves just the date.
    EXPECT_TRUE(QDateTime::fromString(lines[2].mid(13), QStringLiteral("yyyy-MM-ddTHH:mm:ss")).isValid())
        << lines[2].toStdString();
  }
  // Numbering starts at 2 and goes before the extension. The expectation needs the name to be free
  // in the Trash at the start, so another test that trashes a file of this name could shift the
  // numbers.
  EXPECT_EQ(trashed, (QStringList{QStringLiteral("Report 50%.pdf"), QStringLiteral("Report 50% (2).pdf"),
                                  QStringLiteral("Report 50% (3).pdf")}));
}

TEST_F(FileOperationsTest, AnUnusableTrashLeavesTheFileInPlace) {
  const QString file = makeFile(QStringLiteral("precious.pdf"), "keep me");
  const QString dataHome = path(QStringLiteral("blocked-data"));
  ASSERT_TRUE(QDir().mkpath(dataHome));
  {
    QFile blocker(dataHome + QStringLiteral("/Trash"));  // a file where the Trash folder belongs
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  const QByteArray saved = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
  const Result<> result = moveToTrash(file);
  // Restored before the expectations are checked, so later tests find the usual Trash whatever the
  // outcome.
  qputenv("XDG_DATA_HOME", saved);
  EXPECT_FALSE(result);
  EXPECT_EQ(readAll(file), QByteArray("keep me"));
}

TEST_F(FileOperationsTest, TheTrashItselfIsNotTrashed) {
  // Trashing one file first makes sure that the Trash exists and holds something that could be
  // lost.
  ASSERT_TRUE(moveToTrash(makeFile(QStringLiteral("first.pdf"))));
  const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
  // The folder that contains the Trash is refused as well, since moving it would mean moving it
  // into itself.
  for (const QString& item : {trash, qEnvironmentVariable("XDG_DATA_HOME")}) {
    EXPECT_FALSE(moveToTrash(item)) << item.toStdString();
    EXPECT_TRUE(QFileInfo(trash + QStringLiteral("/files/first.pdf")).exists());
  }
}

TEST_F(FileOperationsTest, MoveToTrashReportsAMissingFile) {
  // The old text shows that a failed call clears the output rather than leaving a path that could
  // be taken for a result.
  QString trashed = QStringLiteral("stale");
  const QString missing = path(QStringLiteral("missing.pdf"));
  const Result<> result = moveToTrash(missing, &trashed);
  EXPECT_FALSE(result);
  EXPECT_TRUE(result.error.contains(missing));
  EXPECT_TRUE(trashed.isEmpty());
}

TEST_F(FileOperationsTest, TagsRoundTripThroughTheAttribute) {
  const QString file = makeFile(QStringLiteral("tagged.pdf"));
  const struct {
    QStringList tags;
    QByteArray raw;
  } cases[] = {
      {{QStringLiteral("Red")}, "Red"},
      {{QStringLiteral("Red"), QStringLiteral("Work item"), QStringLiteral("Bücher")},
       "Red,Work item,Bücher"},
      {{}, QByteArray()},
  };
  // The cases share one file and run in order, so the last one, an empty list, also checks that
  // the three tags before it disappear.
  for (const auto& c : cases) {
    ASSERT_TRUE(writeTags(file, c.tags));
    EXPECT_EQ(rawTags(file), c.raw);
    QStringList read = {QStringLiteral("stale")};
    ASSERT_TRUE(readTags(file, &read));
    EXPECT_EQ(read, c.tags);
  }
}

TEST_F(FileOperationsTest, TagsWrittenByOtherProgramsAreTidied) {
  const QString file = makeFile(QStringLiteral("other.pdf"));
  // Splitting at the commas gives " a", " b", "", "c " and "". Trimming and dropping the empty
  // parts leaves a, b and c.
  const QByteArray raw = " a, b,,c ,";
  ASSERT_EQ(::setxattr(QFile::encodeName(file).constData(), "user.xdg.tags", raw.constData(), raw.size(), 0),
            0);
  QStringList tags;
  ASSERT_TRUE(readTags(file, &tags));
  EXPECT_EQ(tags, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

// The comma separates tags in the attribute, so "one,two" would come back as two tags. The refused
// write must leave the earlier tag as it was.
TEST_F(FileOperationsTest, ATagWithACommaIsRefused) {
  const QString file = makeFile(QStringLiteral("comma.pdf"));
  ASSERT_TRUE(writeTags(file, {QStringLiteral("Keep")}));
  const Result<> result = writeTags(file, {QStringLiteral("one,two")});
  EXPECT_FALSE(result);
  EXPECT_EQ(rawTags(file), QByteArray("Keep"));
}

// Having no tags is a success with an empty list, while a missing file is an error; callers can
// tell the two apart.
TEST_F(FileOperationsTest, FileWithoutTagsAndMissingFile) {
  const QString file = makeFile(QStringLiteral("plain.pdf"));
  QStringList tags = {QStringLiteral("stale")};
  EXPECT_TRUE(readTags(file, &tags));
  EXPECT_TRUE(tags.isEmpty());

  EXPECT_FALSE(readTags(path(QStringLiteral("missing.pdf")), &tags));
  EXPECT_FALSE(writeTags(path(QStringLiteral("missing.pdf")), {QStringLiteral("Red")}));
}

TEST_F(FileOperationsTest, FileSystemWithoutAttributesHasNoTags) {
  // procfs keeps no user attributes: neither reading nor writing tags is an error there.
  const QString file = QStringLiteral("/proc/self/status");
  if (!QFileInfo::exists(file)) GTEST_SKIP() << "no /proc";
  char probe;
  // Asks the system directly whether the premise holds. Any answer but EOPNOTSUPP, such as one
  // saying that the attribute is merely absent, means the case cannot be tested here.
  if (::getxattr("/proc/self/status", "user.xdg.tags", &probe, 1) >= 0 || errno != EOPNOTSUPP)
    GTEST_SKIP() << "procfs takes user attributes here";
  QStringList tags = {QStringLiteral("stale")};
  EXPECT_TRUE(readTags(file, &tags));
  EXPECT_TRUE(tags.isEmpty());
  EXPECT_TRUE(writeTags(file, {QStringLiteral("Red")}));
  EXPECT_TRUE(writeTags(file, {}));
}

TEST_F(FileOperationsTest, CopyKeepsContentDatesAndPermissions) {
  // 3 MiB plus 17 bytes is no multiple of a usual block size, so a copy made in blocks also has to
  // handle a short last one.
  QByteArray data(3 * 1024 * 1024 + 17, Qt::Uninitialized);
  // The pattern repeats every 251 bytes, which divides no power of two, so blocks swapped or
  // repeated during the copy would change the content.
  for (qsizetype i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 % 251);
  const QString source = makeFile(QStringLiteral("big.pdf"), data);
  ASSERT_TRUE(QFile::setPermissions(
      source, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
  // The quarter second reveals a copy that keeps whole seconds only, and the old date one that
  // simply carries the current time.
  const QDateTime date(QDate(2009, 2, 13), QTime(23, 31, 30, 250), QTimeZone::utc());
  ASSERT_TRUE(setModificationDate(source, date));

  ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("out"))));
  const QString destination = path(QStringLiteral("out/copy.pdf"));
  const Result<> result = copyKeepingDates(source, destination);
  ASSERT_TRUE(result) << result.error.toStdString();
  EXPECT_EQ(readAll(destination), data);
  EXPECT_EQ(QFileInfo(destination).lastModified().toMSecsSinceEpoch(), date.toMSecsSinceEpoch());
  EXPECT_EQ(QFileInfo(destination).permissions(), QFileInfo(source).permissions());
  // The copy has a folder to itself, so a temporary file left behind would show up as a second
  // entry.
  EXPECT_EQ(entries(path(QStringLiteral("out"))), QStringList{QStringLiteral("copy.pdf")});
}

TEST_F(FileOperationsTest, CopyRefusesAndLeavesNothingBehind) {
  const QString source = makeFile(QStringLiteral("source.pdf"), "new");
  const QString existing = makeFile(QStringLiteral("existing.pdf"), "old");
  ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("folder"))));
  const struct {
    const char* name;
    QString source;
    QString destination;
  } cases[] = {
      {"destination exists", source, existing},
      {"source missing", path(QStringLiteral("missing.pdf")), path(QStringLiteral("a.pdf"))},
      {"source is a folder", path(QStringLiteral("folder")), path(QStringLiteral("b.pdf"))},
      {"destination folder missing", source, path(QStringLiteral("nowhere/c.pdf"))},
  };
  // Taken after the setup, so the comparison at the end catches partial or temporary files from
  // any of the four refusals.
  const QStringList before = entries(m_dir.path());
  for (const auto& c : cases) {
    const Result<> result = copyKeepingDates(c.source, c.destination);
    EXPECT_FALSE(result) << c.name;
    EXPECT_FALSE(result.error.isEmpty()) << c.name;
  }
  EXPECT_EQ(readAll(existing), QByteArray("old"));
  EXPECT_EQ(entries(m_dir.path()), before);
}

TEST_F(FileOperationsTest, ModificationDatesAreSet) {
  const QString file = makeFile(QStringLiteral("dated.pdf"));
  // The second date is 500 ms before the epoch, where seconds must round down to -1 with a
  // positive fraction. The third is second 2^31, one more than a signed 32-bit count holds. The
  // last has a one-hour offset and means 11:00 UTC.
  const QDateTime dates[] = {
      QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()),
      QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), QTimeZone::utc()),
      QDateTime(QDate(2038, 1, 19), QTime(3, 14, 8, 999), QTimeZone::utc()),
      QDateTime(QDate(2024, 6, 1), QTime(12, 0), QTimeZone(3600)),
  };
  for (const QDateTime& date : dates) {
    ASSERT_TRUE(setModificationDate(file, date)) << date.toString(Qt::ISODateWithMs).toStdString();
    EXPECT_EQ(QFileInfo(file).lastModified().toMSecsSinceEpoch(), date.toMSecsSinceEpoch())
        << date.toString(Qt::ISODateWithMs).toStdString();
  }
  // An invalid date has to be refused, not written as some default moment.
  EXPECT_FALSE(setModificationDate(file, QDateTime()));
  EXPECT_FALSE(setModificationDate(path(QStringLiteral("missing.pdf")), dates[0]));
}

TEST_F(FileOperationsTest, CreationDates) {
  EXPECT_FALSE(creationDate(path(QStringLiteral("missing.pdf"))).has_value());
  // Two seconds of slack, as file times may come from a coarser clock and lag slightly behind the
  // current time.
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
  const QString file = makeFile(QStringLiteral("born.pdf"));
  const std::optional<QDateTime> born = creationDate(file);
  if (!born) GTEST_SKIP() << "this file system records no birth time";
  EXPECT_GE(*born, before);
  EXPECT_LE(*born, QDateTime::currentDateTimeUtc().addSecs(2));

  // A birth time cannot be set on Linux: only the date the file already has is "kept".
  EXPECT_TRUE(setCreationDate(file, *born));
  // Any other date must report failure, so a caller is not told that a date was set when it was
  // not.
  EXPECT_FALSE(setCreationDate(file, born->addDays(-400)));
  EXPECT_FALSE(setCreationDate(file, QDateTime()));
  EXPECT_FALSE(setCreationDate(path(QStringLiteral("missing.pdf")), *born));
}

}  // namespace
