// The file writer: its counters, the poll of the bytes written, and the table of writes on disk in
// which the file at the destination is, after every row, either the old file intact or the
// complete new one.
#include "ModelTestSupport.h"

#include <SmallTmpfs.h>
#include <TestEnvironment.h>

#include <model/saving/FileWriter.h>
#include <model/settings/Settings.h>

#include <platform/MainQueue.h>
#include <platform/UserDefaults.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace {

using model::FileWriter;

// A file that cannot be opened gives the same empty array as an empty file. The comparisons stay
// meaningful because the expected bytes come from content(), which is never empty.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly creates the file or empties an existing one first. A failed write returns -1, which
// matches no size, so it counts as failure too.
bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The header adds 9 bytes to the given size: content('a', 1000) is 1009 bytes long. Different fill
// characters let a test tell by content which file ended up where.
QByteArray content(char fill, int size) {
  QByteArray bytes(size, fill);
  bytes.prepend("%PDF-1.4 ");
  return bytes;
}

// Completions and polls need the event loop of the test's thread, so waiting means running events
// until the condition holds. Each pass also moves the test clock by 0.05, so a poll due 0.35 s on
// comes up after about seven passes. A condition that already holds returns true without running
// any event.
bool processUntil(const std::function<bool()>& done, platform::TestClock* clock = nullptr,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    // The limit is measured in real time, so advancing the test clock does not use it up.
    if (timer.elapsed() > timeout.count()) return false;
    QCoreApplication::processEvents();
    if (clock) clock->advance(0.05);
    QThread::usleep(200);
  }
  return true;
}

class FileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The defaults are registered after the reset, so a setting changed by an earlier test does
    // not carry over into this one.
    platform::UserDefaults::resetSharedInstances();
    model::registerDefaultSettings();
    // Both places where a home Trash can lie are emptied: the default data folder and the one
    // XDG_DATA_HOME names.
    QDir(QDir::homePath() + QStringLiteral("/.local/share/Trash")).removeRecursively();
    QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash")).removeRecursively();
  }
  QString path(const QString& name) const { return m_dir.filePath(name); }
  // Runs one write to its end; the outcome its completion got.
  std::optional<bool> write(FileWriter& writer, const QString& from, const QString& to) {
    std::optional<bool> outcome;
    writer.writeFile(QUrl::fromLocalFile(from), QUrl::fromLocalFile(to),
                     [&outcome](const QUrl&, bool success) { outcome = success; });
    processUntil([&] { return outcome.has_value(); });
    return outcome;
  }

  QTemporaryDir m_dir;
};

// Replaces the step that touches the disk with one that waits for a permit, so the test decides
// when a write ends and can look at the counters in between. The in-progress figures fall again,
// while the total of bytes to be written keeps what was added.
TEST_F(FileWriterTest, TheCountersFollowEachWriteAndTheTotalOnlyGrows) {
  platform::TestClock clock;
  FileWriter writer;
  QSemaphore mayFinish;
  // The step blocks until the test releases a permit, so it has to run on another thread than the
  // test's. It reports success without writing anything.
  writer.setReplaceStep([&mayFinish](const FileWriter::Replace&) {
    mayFinish.acquire();
    return FileWriter::Outcome{true};
  });
  ASSERT_TRUE(writeBytes(path(QStringLiteral("a.pdf")), content('a', 1000)));
  // 1009 bytes with the header, so two writes of this one source count 2018.
  const qint64 size = QFileInfo(path(QStringLiteral("a.pdf"))).size();
  int files = 0;
  QObject::connect(&writer, &FileWriter::numberOfFilesBeingWrittenChanged, [&] { ++files; });
  QList<bool> outcomes;
  const QUrl destination = QUrl::fromLocalFile(path(QStringLiteral("out.pdf")));
  for (int i = 0; i < 2; ++i)
    writer.writeFile(QUrl::fromLocalFile(path(QStringLiteral("a.pdf"))), destination,
                     [&outcomes](const QUrl&, bool success) { outcomes << success; });
  // Counted at once, one entry per write, also for one destination.
  EXPECT_EQ(writer.numberOfFilesBeingWritten(), 2);
  EXPECT_EQ(writer.bytesThatHaveToBeWritten(), 2 * size);
  EXPECT_EQ(writer.bytesOfWritesInProgress(), 2 * size);
  EXPECT_EQ(writer.urlsBeeingWritten(), (QList<QUrl>{destination, destination}));
  EXPECT_TRUE(writer.isReading(QUrl::fromLocalFile(path(QStringLiteral("a.pdf")))));

  // The first write ending takes away only its own entry.
  mayFinish.release();
  ASSERT_TRUE(processUntil([&] { return outcomes.size() == 1; }, &clock));
  EXPECT_EQ(writer.numberOfFilesBeingWritten(), 1);
  EXPECT_EQ(writer.urlsBeeingWritten(), QList<QUrl>{destination});
  mayFinish.release();
  ASSERT_TRUE(processUntil([&] { return outcomes.size() == 2; }, &clock));
  EXPECT_EQ(outcomes, (QList<bool>{true, true}));
  EXPECT_EQ(writer.numberOfFilesBeingWritten(), 0);
  EXPECT_TRUE(writer.urlsBeeingWritten().isEmpty());
  EXPECT_FALSE(writer.isReading(QUrl::fromLocalFile(path(QStringLiteral("a.pdf")))));
  // Nothing is in progress any more, yet the total still stands at 2018.
  EXPECT_EQ(writer.bytesThatHaveToBeWritten(), 2 * size);
  // Two signals for the writes starting and two for them ending.
  EXPECT_EQ(files, 4);

  // A source that cannot be read adds nothing to the total, and its write fails in the copy.
  writer.setReplaceStep(&FileWriter::replaceWithTrash);
  // The real step is back in place by now: the stub would wait for a permit that nobody releases
  // and would never look at the source.
  std::optional<bool> missing;
  writer.writeFile(QUrl::fromLocalFile(path(QStringLiteral("none.pdf"))), destination,
                   [&missing](const QUrl&, bool success) { missing = success; });
  EXPECT_EQ(writer.bytesThatHaveToBeWritten(), 2 * size);
  ASSERT_TRUE(processUntil([&] { return missing.has_value(); }, &clock));
  EXPECT_FALSE(*missing);
}

// The step stages a partial file and then waits, which freezes the write halfway while the test
// clock drives the polls. Three different sizes are in play, 5009 for the source, 99 for the old
// file and 1234 for the staged part, so the figure shows which file was measured.
TEST_F(FileWriterTest, OneChainOfPollsMeasuresTheWritesInProgressAndEndsWhenTheyDo) {
  platform::TestClock clock;
  FileWriter writer;
  QSemaphore mayFinish;
  const QString destination = path(QStringLiteral("growing.pdf"));
  const QString staged = path(QStringLiteral(".growing.pdf.part"));
  QSemaphore started;
  writer.setReplaceStep([&](const FileWriter::Replace& replace) {
    // Part of the new file is there under its hidden name, the old one still under its own.
    writeBytes(staged, QByteArray(1234, 'x'));
    // Tells the writer which file is growing. Without it the destination's own name would still
    // lead to the old 99 bytes.
    replace.staging(staged);
    // Released after the staged file has been reported, so the test does not move the clock before
    // there is something to measure.
    started.release();
    mayFinish.acquire();
    return FileWriter::Outcome{true};
  });
  ASSERT_TRUE(writeBytes(path(QStringLiteral("src.pdf")), content('s', 5000)));
  ASSERT_TRUE(writeBytes(destination, QByteArray(99, 'o')));
  bool done = false;
  writer.writeFile(QUrl::fromLocalFile(path(QStringLiteral("src.pdf"))), QUrl::fromLocalFile(destination),
                   [&done](const QUrl&, bool) { done = true; });
  // Blocks without running events, which works because the step starts on another thread and does
  // not need this one's event loop.
  started.acquire();
  // The next poll, 0.35 s on, sees the part written so far.
  ASSERT_TRUE(processUntil([&] { return writer.bytesThatHaveBeenWritten() == 1234; }, &clock));
  // Zero or one timer may be waiting at this moment; more would mean that a poll had started a
  // second chain.
  const int pending = clock.pendingCount();
  EXPECT_LE(pending, 1);  // one chain
  mayFinish.release();
  ASSERT_TRUE(processUntil([&] { return done; }, &clock));
  // The figure has to fall back to 0 and no timer may remain. A chain that kept renewing itself
  // would run into the 20 second limit and fail here.
  ASSERT_TRUE(processUntil(
      [&] { return writer.bytesThatHaveBeenWritten() == 0 && clock.pendingCount() == 0; }, &clock));
}

// Called away from the main thread, writeFile holds its caller until the destination exists. The
// completion may come later, so it is waited for separately.
TEST_F(FileWriterTest, AWriteFromAnotherThreadReturnsOnceTheCopyIsMade) {
  FileWriter writer;
  ASSERT_TRUE(writeBytes(path(QStringLiteral("promise-src.pdf")), content('p', 4000)));
  const QString destination = path(QStringLiteral("promised.pdf"));
  bool existedOnReturn = false;
  bool completed = false;
  QThread* thread = QThread::create([&] {
    writer.writeFile(QUrl::fromLocalFile(path(QStringLiteral("promise-src.pdf"))),
                     QUrl::fromLocalFile(destination),
                     [&completed](const QUrl&, bool success) { completed = success; });
    // Checked on the calling thread straight after the return; a check from the main thread could
    // come late enough to hide an early return.
    existedOnReturn = QFileInfo::exists(QStringLiteral("%1").arg(destination));
  });
  thread->start();
  // The main thread keeps running events instead of blocking on the thread, so work handed to it
  // during the write can proceed. The thread object may be deleted only once the thread has
  // finished.
  ASSERT_TRUE(processUntil([&] { return thread->isFinished(); }));
  delete thread;
  EXPECT_TRUE(existedOnReturn);
  ASSERT_TRUE(processUntil([&] { return completed; }));
  EXPECT_EQ(readAll(destination), content('p', 4000));
}

// The writer on disk. In every row the destination holds afterwards either the old file, intact,
// or the complete new one, and nothing is left beside it.
enum class Setup {
  // An old file at the destination and the source beside it in the same folder.
  none,
  noFileThere,     // the destination's name is free
  trashRefuses,    // no Trash takes the old file
  readOnlyFolder,  // the destination's file system turns read-only once the write has started
  fullDisk,        // too little room for the new file
  sameFile,        // the destination is the source itself
  sameFileByLink,  // the destination is a second name of the source
  missingSource,
};
enum class Holds { oldFile, newFile };

// One row of the table: the situation, the setting and the user's answer, then what must be true
// afterwards. An empty answer also states that no question may be asked.
struct WriterRow {
  const char* name;
  Setup setup;
  bool moveReplacedFileToTrash;
  std::optional<bool> answer;  // to the question whether to delete for good, when it is asked
  bool succeeds;
  Holds destination;
  bool oldFileInTrash;
};

// In "Trash refuses and the user lets it go", for example, the setting asks for the Trash, the
// Trash fails, one question is answered with true, and the new file stands at the destination with
// nothing in the Trash.
const WriterRow kWriterRows[] = {
    {"new name", Setup::noFileThere, true, {}, true, Holds::newFile, false},
    {"old file to the Trash", Setup::none, true, {}, true, Holds::newFile, true},
    {"old file replaced without the Trash", Setup::none, false, {}, true, Holds::newFile, false},
    {"Trash refuses and the user keeps the file", Setup::trashRefuses, true, false, false, Holds::oldFile,
     false},
    {"Trash refuses and the user lets it go", Setup::trashRefuses, true, true, true, Holds::newFile, false},
    {"folder turns read-only", Setup::readOnlyFolder, true, {}, false, Holds::oldFile, false},
    {"full file system", Setup::fullDisk, true, {}, false, Holds::oldFile, false},
    {"source and destination one path", Setup::sameFile, true, {}, false, Holds::oldFile, false},
    {"source and destination one file by a link",
     Setup::sameFileByLink,
     false,
     {},
     false,
     Holds::oldFile,
     false},
    {"source missing", Setup::missingSource, true, {}, false, Holds::oldFile, false},
};

class FileWriterOnDisk : public ::testing::TestWithParam<WriterRow> {
 protected:
  void SetUp() override {
    platform::UserDefaults::resetSharedInstances();
    model::registerDefaultSettings();
    QDir(homeTrash()).removeRecursively();
  }
  void TearDown() override {
    // After the trashRefuses rows the Trash is a plain file, which QFile::remove deletes;
    // otherwise it is a folder, which needs the recursive removal. The call that does not fit has
    // no effect.
    QFile::remove(homeTrash());
    QDir(homeTrash()).removeRecursively();
  }
  static QString homeTrash() { return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash"); }
  // Trashed files lie in the "files" folder of the Trash. They are compared by content, since a
  // name may be changed when it is already taken there. No folder gives an empty list.
  static QList<QByteArray> trashed() {
    QList<QByteArray> contents;
    QDirIterator it(homeTrash() + QStringLiteral("/files"), QDir::Files | QDir::Hidden);
    while (it.hasNext()) contents << readAll(it.next());
    return contents;
  }

  QTemporaryDir m_dir{QDir(testsupport::testHome()).filePath(QStringLiteral("writer-XXXXXX"))};
  // Declared after m_dir and so destroyed before it, while the folder it was made with still
  // exists.
  std::unique_ptr<testsupport::SmallTmpfs> m_tmpfs;
  platform::TestClock m_clock;
};

TEST_P(FileWriterOnDisk, TheDestinationHoldsTheOldFileOrTheWholeNewOne) {
  const WriterRow& row = GetParam();
  const bool onTmpfs = row.setup == Setup::readOnlyFolder || row.setup == Setup::fullDisk;
  if (onTmpfs) {
    m_tmpfs = std::make_unique<testsupport::SmallTmpfs>(m_dir.path(), 512 * 1024);
    // Mounting may not be permitted where the tests run; the row is then skipped with the reason
    // instead of failing.
    if (!m_tmpfs->mounted()) GTEST_SKIP() << m_tmpfs->reason().toStdString();
  }
  const QString folder = onTmpfs ? m_tmpfs->path() : m_dir.path();
  const QString destination = folder + QStringLiteral("/Report.pdf");
  QString source = m_dir.filePath(QStringLiteral("result.pdf"));
  const QByteArray oldContent = content('o', 2000);
  // Larger than what a full file system has left, and more than one piece of the copy.
  const QByteArray newContent = content('n', row.setup == Setup::fullDisk ? 300 * 1024 : 3 * 1024 * 1024 / 2);
  ASSERT_TRUE(writeBytes(source, newContent));
  if (row.setup != Setup::noFileThere) {
    ASSERT_TRUE(writeBytes(destination, oldContent));
  }
  // The source is now the destination itself, which holds oldContent, so an intact file is what
  // the row expects.
  if (row.setup == Setup::sameFile) source = destination;
  if (row.setup == Setup::sameFileByLink) {
    // link() fails when the new name exists, so the source has to go first. Afterwards two
    // different paths lead to one file, which a comparison of the paths would not notice.
    QFile::remove(source);
    ASSERT_TRUE(::link(QFile::encodeName(destination).constData(), QFile::encodeName(source).constData()) ==
                0);
  }
  if (row.setup == Setup::missingSource) QFile::remove(source);
  if (row.setup == Setup::trashRefuses) {
    QDir().mkpath(QFileInfo(homeTrash()).absolutePath());
    // With a plain file where the Trash folder belongs, no folder can be made below it, so moving
    // the old file there fails.
    ASSERT_TRUE(writeBytes(homeTrash(), "not a folder"));
  }
  if (row.setup == Setup::fullDisk) {
    // Filled after the old file is in place, so 64 KiB is what the write finds free. The new file
    // needs 300 * 1024 + 9 = 307209 bytes and cannot fit.
    ASSERT_TRUE(m_tmpfs->fillLeaving(64 * 1024));
  }
  model::Settings().setMoveReplacedFileToTrash(row.moveReplacedFileToTrash);

  FileWriter writer;
  int questions = 0;
  writer.setDeletePermanentlyQuestion(
      [&](const QUrl& asked, const QString& reason, std::function<void(bool)> answer) {
        ++questions;
        EXPECT_EQ(asked, QUrl::fromLocalFile(destination));
        EXPECT_FALSE(reason.isEmpty());
        // The old file is still there, whole, while the user decides.
        EXPECT_EQ(readAll(destination), oldContent);
        // A row that expects no question declines if one comes anyway, and the count of questions
        // reports it.
        answer(row.answer.value_or(false));
      });
  if (row.setup == Setup::readOnlyFolder)
    writer.setReplaceStep([&](const FileWriter::Replace& replace) {
      // Remounting inside the step means the write was accepted while the folder was still
      // writable. The source and type arguments are ignored for a remount, hence the null
      // pointers.
      const bool remounted = ::mount(nullptr, QFile::encodeName(folder).constData(), nullptr,
                                     MS_REMOUNT | MS_RDONLY, nullptr) == 0;
      // EXPECT, because ASSERT returns without a value and this lambda has to return an outcome.
      EXPECT_TRUE(remounted) << "read-only remount";
      return FileWriter::replaceWithTrash(replace);
    });
  modeltest::LogCapture log;
  std::optional<bool> outcome;
  writer.writeFile(QUrl::fromLocalFile(source), QUrl::fromLocalFile(destination),
                   [&outcome](const QUrl&, bool success) { outcome = success; });
  ASSERT_TRUE(processUntil([&] { return outcome.has_value(); }, &m_clock));
  const QString logged = log.text();

  EXPECT_EQ(*outcome, row.succeeds) << logged.toStdString();
  EXPECT_EQ(questions, row.answer.has_value() ? 1 : 0);
  EXPECT_EQ(writer.numberOfFilesBeingWritten(), 0);
  EXPECT_TRUE(writer.urlsBeeingWritten().isEmpty());
  const QByteArray held = QFileInfo::exists(destination) ? readAll(destination) : QByteArray();
  switch (row.destination) {
    case Holds::oldFile:
      EXPECT_EQ(held, oldContent);
      break;
    case Holds::newFile:
      EXPECT_EQ(held, newContent);
      break;
  }
  if (!row.succeeds) {
    EXPECT_TRUE(logged.contains(QStringLiteral("ERROR: #wr8uztDK  "))) << logged.toStdString();
  }
  if (row.oldFileInTrash) {
    // Exactly one trashed file with the old bytes, so a second copy or a partial one fails too.
    EXPECT_EQ(trashed(), QList<QByteArray>{oldContent});
  } else if (row.setup != Setup::trashRefuses) {
    EXPECT_TRUE(trashed().isEmpty());
  }
  // Nothing half written beside the destination (a read-only folder keeps what it had).
  QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  // The filler of the small file system and the source may share the folder with the destination.
  // Once they are taken out, any other name, hidden ones included, is a leftover of the write.
  names.removeAll(QStringLiteral(".filler"));
  names.removeAll(QStringLiteral("result.pdf"));
  EXPECT_EQ(names, QStringList{QStringLiteral("Report.pdf")}) << names.join(QLatin1Char(',')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, FileWriterOnDisk, ::testing::ValuesIn(kWriterRows),
                         [](const ::testing::TestParamInfo<WriterRow>& param) {
                           QString name = QString::fromLatin1(param.param.name);
                           // Test names may hold only letters, digits and underscores, so "old
                           // file to the Trash" becomes "old_file_to_the_Trash". Row names must
                           // still differ after this.
                           for (QChar& c : name)
                             if (!c.isLetterOrNumber()) c = QLatin1Char('_');
                           return name.toStdString();
                         });

// Both writes start before any event runs, so they are in progress together. The real step runs
// here, and the bytes on disk show whose file came last.
TEST_F(FileWriterTest, TwoWritesToOneDestinationAreTrackedApartAndTheLastOneStays) {
  platform::TestClock clock;
  FileWriter writer;
  const QString destination = path(QStringLiteral("twice.pdf"));
  ASSERT_TRUE(writeBytes(path(QStringLiteral("first.pdf")), content('1', 5000)));
  ASSERT_TRUE(writeBytes(path(QStringLiteral("second.pdf")), content('2', 7000)));
  QList<bool> outcomes;
  QList<int> inProgressAtCompletion;
  for (const char* name : {"first.pdf", "second.pdf"})
    writer.writeFile(QUrl::fromLocalFile(path(QString::fromLatin1(name))), QUrl::fromLocalFile(destination),
                     [&](const QUrl&, bool success) {
                       outcomes << success;
                       // Read inside the completion, so the sizes 1 and 0 show that a write's
                       // entry is gone before its completion is called.
                       inProgressAtCompletion << int(writer.urlsBeeingWritten().size());
                     });
  EXPECT_EQ(writer.urlsBeeingWritten().size(), 2);
  ASSERT_TRUE(processUntil([&] { return outcomes.size() == 2; }, &clock));
  EXPECT_EQ(outcomes, (QList<bool>{true, true}));
  // The first completion took away its own entry only.
  EXPECT_EQ(inProgressAtCompletion, (QList<int>{1, 0}));
  EXPECT_EQ(readAll(destination), content('2', 7000));
}

}  // namespace
