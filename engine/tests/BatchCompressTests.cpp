// Batches on the recording stand-in: destinations, new names, replacing, Trash, tags, progress,
// messages and completions.
#include "RecordingFixture.h"

#include <platform/AppPaths.h>
#include <platform/FileOperations.h>

#include <CaseName.h>
#include <TestEnvironment.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <optional>
#include <tuple>

using engine::EngineError;
using engine::ProfileDictionary;

namespace enginetest {
namespace {

// Checks what batchCompress leaves on disk, prints and reports back, with a recording library
// doing the PDF work. The fixture supplies the compressor, a folder for the files, the printed
// lines and the recorded library calls; BatchTest adds run, which starts a batch, collects its
// callbacks under a mutex and returns a copy of them. Library behaviour such as a failing open or
// another output ratio has to be set before the batch starts. The expected figures rest on inputs
// of 1000 bytes and results of half that size, unless a test changes the ratio.
const ProfileDictionary kProfile{{QStringLiteral("imageQuality"), 0.6},
                                 {QStringLiteral("imageResolution"), 150}};

// Callbacks in the order they arrived: a completion is its paths and optional error, a progress
// entry is fraction, input size and output size.
struct BatchRun {
  QList<std::pair<QStringList, std::optional<EngineError>>> completions;
  QList<std::tuple<double, double, double>> progress;
};

// The tests fill this with designated initialisers, so the names must be given in the order of
// these fields. Fields left out keep their defaults: no folder, no paths, no overwriting,
// synchronous and verbose.
struct BatchArgs {
  QStringList inputs;
  QString outputFolder;
  QStringList outputPaths;
  bool overwrite = false;
  bool moveToTrash = false;
  bool async = false;
  bool verbose = true;
};

class BatchTest : public RecordingFixture {
 protected:
  // Runs a batch; asynchronous ones are waited for until `completions` completions arrived.
  BatchRun run(const BatchArgs& a, int completions = 1) {
    // The callbacks share ownership of the result and its mutex, so one that comes after run has
    // returned still finds both alive.
    auto result = std::make_shared<BatchRun>();
    auto mutex = std::make_shared<QMutex>();
    m_compressor->batchCompress(
        a.inputs, a.outputFolder, a.outputPaths, kProfile, a.overwrite, a.moveToTrash, a.async, a.verbose,
        [result, mutex](double fraction, double in, double out) {
          QMutexLocker lock(mutex.get());
          result->progress.append({fraction, in, out});
        },
        [result, mutex](const QStringList& paths, const std::optional<EngineError>& error) {
          QMutexLocker lock(mutex.get());
          result->completions.append({paths, error});
        });
    // A synchronous batch has made its callbacks by the time batchCompress returns. For an
    // asynchronous one the event loop must turn while waiting, and the pool is drained afterwards
    // so that no job is left running when the result is copied.
    if (a.async) {
      EXPECT_TRUE(testsupport::processEventsUntil([&] {
        QMutexLocker lock(mutex.get());
        return result->completions.size() >= completions;
      }));
      m_compressor->compressionQueue()->waitForDone();
    }
    QMutexLocker lock(mutex.get());
    return *result;
  }

  // Hidden and system entries are included, so a leftover staging file shows up even under a dot
  // name.
  static QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
  }

  // A test that expects this to be empty checks that the batch removed its intermediate results.
  static QStringList leftoverTemporaryFiles() { return entries(platform::AppPaths::temporaryDir()); }

  // Missing parents are made too, and a folder that already exists is fine.
  QString makeFolder(const QString& name) const {
    QDir().mkpath(path(name));
    return path(name);
  }
};

TEST_F(BatchTest, EmptyBatchCompletesAtOnceWithNothing) {
  // No inputs at all: the caller still gets one completion, without paths or error, and the
  // library is not called.
  const BatchRun r = run({});
  ASSERT_EQ(r.completions.size(), 1);
  EXPECT_TRUE(r.completions.first().first.isEmpty());
  EXPECT_FALSE(r.completions.first().second);
  EXPECT_TRUE(recordedCalls().isEmpty());
}

TEST_F(BatchTest, OneFileIntoAFolderPrintsEveryStep) {
  const QString input = makeInput("in/a.pdf");
  const QString out = makeFolder("out");
  const BatchRun r = run({.inputs = {input}, .outputFolder = out});
  const QString destination = QDir(out).filePath(QStringLiteral("a.pdf"));
  ASSERT_EQ(r.completions.size(), 1);
  EXPECT_EQ(r.completions.first().first, QStringList{destination});
  EXPECT_FALSE(r.completions.first().second);
  // The whole list is compared, so an extra, missing or reordered line fails the test. The 50
  // percent comes from 1000 bytes shrinking to 500.
  EXPECT_EQ(m_lines.lines(),
            (QStringList{QString(39, QLatin1Char('-')),
                         QStringLiteral("Starting compression of file 1 of 1. Please wait."),
                         QStringLiteral("Succesfully compressed file by 50 percent of: a.pdf"),
                         QStringLiteral("Saving compressed file to %1.").arg(destination),
                         QStringLiteral("Applying file tags."),
                         QStringLiteral("Finished compressing all files. Terminating...")}));
  EXPECT_EQ(QFileInfo(destination).size(), 500);
  EXPECT_EQ(QFileInfo(input).size(), 1000) << "the input is left as it was";
  EXPECT_EQ(entries(out), QStringList{QStringLiteral("a.pdf")}) << "no staging file is left";
  EXPECT_TRUE(leftoverTemporaryFiles().isEmpty());
  EXPECT_EQ(callsNamed({QStringLiteral("OpenA")}), QStringList{QStringLiteral("OpenA(%1, )").arg(input)});
}

TEST_F(BatchTest, QuietBatchPrintsNothing) {
  const QString input = makeInput("in/a.pdf");
  run({.inputs = {input}, .outputFolder = makeFolder("out"), .verbose = false});
  EXPECT_TRUE(m_lines.lines().isEmpty());
  // The batch's verbose argument is stored in the compressor and stays there after the batch has
  // ended.
  EXPECT_FALSE(m_compressor->verbose()) << "the flag stays as the batch set it";
}

// One naming case: the input's file name, the names already in the output folder, and the name the
// result must get.
struct NameCase {
  const char* name;
  QString input;
  QStringList existing;
  QString expected;
};

class NewNameTest : public BatchTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NewNameTest, ExistingDestinationGivesTheNextFreeName) {
  const NameCase& c = GetParam();
  const QString input = makeInput(QStringLiteral("in/") + c.input);
  const QString out = makeFolder("out");
  // Each file in the way holds its own name as content, so the check after the batch can tell that
  // it was neither overwritten nor swapped with another.
  for (const QString& name : c.existing) ASSERT_TRUE(writeFile(QDir(out).filePath(name), name.toUtf8()));
  const BatchRun r = run({.inputs = {input}, .outputFolder = out});
  const QString expected = QDir(out).filePath(c.expected);
  ASSERT_EQ(r.completions.size(), 1);
  EXPECT_EQ(r.completions.first().first, QStringList{expected});
  EXPECT_EQ(QFileInfo(expected).size(), 500);
  for (const QString& name : c.existing) EXPECT_EQ(readFile(QDir(out).filePath(name)), name.toUtf8());
  // The message gives the bare new name, not the full path.
  EXPECT_TRUE(
      m_lines.contains(QStringLiteral("There is already a file at the output location. Use new name: ") +
                       c.expected + QStringLiteral(".")));
}

// The number goes between base name and extension and starts at 2. With "report.pdf" and "report
// 2.pdf" taken, the result is "report 3.pdf". Only the last extension is split off, so "a.b.pdf"
// gives "a.b 2.pdf", and a renamed result ends in lower-case ".pdf" even for "scan.PDF".
INSTANTIATE_TEST_SUITE_P(Batch, NewNameTest,
                         ::testing::Values(NameCase{"Second",
                                                    QStringLiteral("report.pdf"),
                                                    {QStringLiteral("report.pdf")},
                                                    QStringLiteral("report 2.pdf")},
                                           NameCase{
                                               "Third",
                                               QStringLiteral("report.pdf"),
                                               {QStringLiteral("report.pdf"), QStringLiteral("report 2.pdf")},
                                               QStringLiteral("report 3.pdf")},
                                           NameCase{"UpperCaseExtension",
                                                    QStringLiteral("scan.PDF"),
                                                    {QStringLiteral("scan.PDF")},
                                                    QStringLiteral("scan 2.pdf")},
                                           NameCase{"OnlyTheLastExtensionGoes",
                                                    QStringLiteral("a.b.pdf"),
                                                    {QStringLiteral("a.b.pdf")},
                                                    QStringLiteral("a.b 2.pdf")}),
                         testsupport::CaseName());

TEST_F(BatchTest, EmptyOutputFolderMeansBesideTheInput) {
  const QString input = makeInput("in/report.pdf");
  // The destination beside the input is the input itself, which exists. Without overwriting, the
  // next free name is used and the input keeps its 1000 bytes.
  const BatchRun r = run({.inputs = {input}, .outputFolder = QString()});
  ASSERT_EQ(r.completions.size(), 1);
  EXPECT_EQ(r.completions.first().first, QStringList{path("in/report 2.pdf")});
  EXPECT_EQ(QFileInfo(input).size(), 1000);
}

TEST_F(BatchTest, RelativeOutputFolderGivesAbsoluteDestinations) {
  const QString input = makeInput("in/a.pdf");
  makeFolder("out");
  // The working directory belongs to the whole process. It is put back right after the batch and
  // before the checks, since a failing ASSERT returns at once and would leave later tests in this
  // folder.
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
  const BatchRun r = run({.inputs = {input}, .outputFolder = QStringLiteral("./out/../out")});
  QDir::setCurrent(previous);
  ASSERT_EQ(r.completions.size(), 1);
  // "./out/../out" is resolved against the working directory and cleaned, so both the completion
  // and the printed line name the plain absolute path.
  EXPECT_EQ(r.completions.first().first, QStringList{path("out/a.pdf")});
  EXPECT_TRUE(m_lines.contains(QStringLiteral("Saving compressed file to %1.").arg(path("out/a.pdf"))));
}

TEST_F(BatchTest, OutputPathsAreUsedByIndex) {
  const QString a = makeInput("in/a.pdf");
  const QString b = makeInput("in/b.pdf");
  makeFolder("out");
  // The folder is left out so that the paths decide. The result of the first input goes to the
  // first path and that of the second to the second, under names unrelated to the inputs.
  const BatchRun r = run({.inputs = {a, b}, .outputPaths = {path("out/first.pdf"), path("out/second.pdf")}});
  ASSERT_EQ(r.completions.size(), 1);
  EXPECT_EQ(r.completions.first().first, (QStringList{path("out/first.pdf"), path("out/second.pdf")}));
}

// One path for two inputs: the count is checked up front, so not even the first input, which has a
// path, reaches the library.
TEST_F(BatchTest, ShorterOutputPathListFailsBeforeAnyWork) {
  const QString a = makeInput("in/a.pdf");
  const QString b = makeInput("in/b.pdf");
  const BatchRun r = run({.inputs = {a, b}, .outputPaths = {path("out/first.pdf")}});
  ASSERT_EQ(r.completions.size(), 1);
  ASSERT_TRUE(r.completions.first().second);
  EXPECT_EQ(r.completions.first().second->description,
            QStringLiteral("1 output paths were given for 2 input files."));
  EXPECT_TRUE(recordedCalls().isEmpty());
}

TEST_F(BatchTest, MissingInputStopsTheBatch) {
  const QString good = makeInput("in/good.pdf");
  // The missing file comes first, so an object created for the good one would show that the batch
  // had gone on.
  const BatchRun r =
      run({.inputs = {path("in/missing.pdf"), good}, .outputFolder = makeFolder("out"), .verbose = false});
  ASSERT_EQ(r.completions.size(), 1);
  ASSERT_TRUE(r.completions.first().second);
  // The batch is quiet, yet the error line is printed: verbose governs the step messages, not the
  // errors.
  ASSERT_EQ(m_lines.lines().size(), 1);
  EXPECT_TRUE(m_lines.lines().first().startsWith(QStringLiteral("ERROR: 3fiuhI§22 - ")));
  EXPECT_TRUE(callsNamed({QStringLiteral("CreateObject")}).isEmpty()) << "later inputs are not started";
}

TEST_F(BatchTest, ProgressCountsEveryFinishedFile) {
  QStringList inputs;
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"})
    inputs << makeInput(QStringLiteral("in/") + name);
  const BatchRun r = run({.inputs = inputs, .outputFolder = makeFolder("out")});
  ASSERT_EQ(r.progress.size(), 4);
  // The files run one after another, so the second entry is 2/4 and the fourth 4/4. The sizes are
  // those of the single file, not running totals.
  EXPECT_DOUBLE_EQ(std::get<0>(r.progress.at(1)), 0.5);
  EXPECT_DOUBLE_EQ(std::get<0>(r.progress.at(3)), 1.0);
  EXPECT_DOUBLE_EQ(std::get<1>(r.progress.at(0)), 1000.0);
  EXPECT_DOUBLE_EQ(std::get<2>(r.progress.at(0)), 500.0);
  ASSERT_EQ(r.completions.size(), 1);
  EXPECT_EQ(r.completions.first().first.size(), 4);
}

TEST_F(BatchTest, AFailedFileReportsOnceAndTheOthersGoOn) {
  QStringList inputs;
  // The bad file is second on purpose: one file is done before the failure and two come after it.
  for (const char* name : {"a.pdf", "bad.pdf", "c.pdf", "d.pdf"})
    inputs << makeInput(QStringLiteral("in/") + name);
  PdfOptimizeRecordingFailOpen("bad.pdf", "broken");
  const QString out = makeFolder("out");
  const BatchRun r = run({.inputs = inputs, .outputFolder = out});
  // The failed file counts as finished: the others see 1/4, 3/4 and 4/4.
  ASSERT_EQ(r.progress.size(), 3);
  EXPECT_DOUBLE_EQ(std::get<0>(r.progress.at(0)), 0.25);
  EXPECT_DOUBLE_EQ(std::get<0>(r.progress.at(1)), 0.75);
  EXPECT_DOUBLE_EQ(std::get<0>(r.progress.at(2)), 1.0);
  ASSERT_EQ(r.completions.size(), 1) << "no final completion follows a failure";
  // The completion lists what had been written when the failure came, which is a.pdf. The results
  // of c.pdf and d.pdf reach the folder later and are seen only there and in the progress.
  EXPECT_EQ(r.completions.first().first, QStringList{QDir(out).filePath(QStringLiteral("a.pdf"))});
  ASSERT_TRUE(r.completions.first().second);
  EXPECT_EQ(r.completions.first().second->description, QStringLiteral("broken"));
  EXPECT_EQ(entries(out),
            (QStringList{QStringLiteral("a.pdf"), QStringLiteral("c.pdf"), QStringLiteral("d.pdf")}));
  EXPECT_TRUE(leftoverTemporaryFiles().isEmpty());
}

TEST_F(BatchTest, ResultNotSmallerIsLeftAlone) {
  const QString input = makeInput("in/a.pdf");
  const QString out = makeFolder("out");
  // A ratio of 1.0 makes the result as large as the input, which already counts as not smaller.
  PdfOptimizeRecordingSetOutputRatio(1.0);
  const BatchRun r = run({.inputs = {input}, .outputFolder = out});
  ASSERT_EQ(r.completions.size(), 1);
  // No path and no error together is the combination that ProfileRun records as NotSmaller.
  EXPECT_TRUE(r.completions.first().first.isEmpty());
  EXPECT_FALSE(r.completions.first().second);
  EXPECT_TRUE(m_lines.contains(QStringLiteral("The file size did not increase for the file at this path: ") +
                               input + QStringLiteral(".")));
  EXPECT_TRUE(entries(out).isEmpty());
  EXPECT_TRUE(leftoverTemporaryFiles().isEmpty()) << "an unused result is deleted";
  // A file without a smaller result still counts as finished in the progress.
  ASSERT_EQ(r.progress.size(), 1);
}

TEST_F(BatchTest, AsyncBatchAnnouncesEveryFileBeforeTheFirstEnds) {
  QStringList inputs;
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) inputs << makeInput(QStringLiteral("in/") + name);
  // Shared with the callback, because the batch goes on after batchCompress has returned.
  auto completions = std::make_shared<std::atomic<int>>(0);
  // Called directly instead of through run, which would wait for the end; the lines must be read
  // while the batch is still open. The four flags are overwrite, move to Trash, asynchronous and
  // verbose.
  m_compressor->batchCompress(
      inputs, makeFolder("out"), {}, kProfile, false, false, true, true, {},
      [completions](const QStringList& paths, const std::optional<EngineError>& error) {
        EXPECT_EQ(paths.size(), 3);
        EXPECT_FALSE(error);
        ++*completions;
      });
  // Read before any events are processed here: the three announcements are already printed in
  // input order, and no success line is there yet.
  const QStringList announced = m_lines.lines().filter(QStringLiteral("Starting compression of file"));
  EXPECT_EQ(announced, (QStringList{QStringLiteral("Starting compression of file 1 of 3. Please wait."),
                                    QStringLiteral("Starting compression of file 2 of 3. Please wait."),
                                    QStringLiteral("Starting compression of file 3 of 3. Please wait.")}));
  EXPECT_TRUE(m_lines.lines().filter(QStringLiteral("Succesfully")).isEmpty());
  EXPECT_TRUE(testsupport::processEventsUntil([&] { return completions->load() == 1; }));
}

TEST_F(BatchTest, ManyAsyncFilesWithFailuresKeepCountsAndListWhole) {
  QStringList inputs;
  // Indexes divisible by three get a bad name: 0, 3 and so on up to 21, which is 8 of the 24
  // files. The other 16 are good.
  for (int i = 0; i < 24; ++i)
    inputs << makeInput(
        QStringLiteral("in/%1%2.pdf").arg(i % 3 == 0 ? QStringLiteral("bad") : QStringLiteral("f")).arg(i));
  PdfOptimizeRecordingFailOpen("bad", "broken");
  const QString out = makeFolder("out");
  // The callbacks may come from different threads, so the counters change only under the mutex.
  struct Seen {
    QMutex mutex;
    int progress = 0;
    int failures = 0;
    int finals = 0;
  };
  auto seen = std::make_shared<Seen>();
  m_compressor->batchCompress(
      inputs, out, {}, kProfile, false, false, true, false,
      [seen](double, double, double) {
        QMutexLocker lock(&seen->mutex);
        ++seen->progress;
      },
      [seen](const QStringList&, const std::optional<EngineError>& error) {
        QMutexLocker lock(&seen->mutex);
        ++(error ? seen->failures : seen->finals);
      });
  // In an asynchronous batch each failed file brings its own completion, so 8 failures are
  // expected beside 16 progress calls from the good files.
  EXPECT_TRUE(testsupport::processEventsUntil([&] {
    QMutexLocker lock(&seen->mutex);
    return seen->progress == 16 && seen->failures == 8;
  }));
  m_compressor->compressionQueue()->waitForDone();
  // Events are processed for up to five seconds until the results are in place. The outcome of the
  // wait is not checked here, since the next line reports the actual count.
  testsupport::processEventsUntil([&] { return entries(out).size() == 16; }, std::chrono::seconds(5));
  EXPECT_EQ(entries(out).size(), 16);
  QMutexLocker lock(&seen->mutex);
  EXPECT_EQ(seen->finals, 0) << "a batch with failures never completes without an error";
}

TEST_F(BatchTest, OverwriteReplacesTheFileAndKeepsItsPermissions) {
  const QString input = makeInput("in/a.pdf");
  const QString out = makeFolder("out");
  const QString destination = QDir(out).filePath(QStringLiteral("a.pdf"));
  ASSERT_TRUE(writeFile(destination, "old"));
  // Owner read and write plus group read, a set that a newly created file is unlikely to have by
  // default, so a match points to permissions taken from the old file.
  const QFileDevice::Permissions permissions =
      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
  ASSERT_TRUE(QFile::setPermissions(destination, permissions));
  const BatchRun r = run({.inputs = {input}, .outputFolder = out, .overwrite = true, .moveToTrash = false});
  ASSERT_EQ(r.completions.size(), 1);
  EXPECT_FALSE(r.completions.first().second);
  EXPECT_EQ(QFileInfo(destination).size(), 500);
  // The mask keeps the owner, group and other bits. It leaves out Qt's separate user bits
  // (0x0700), which describe the current user's access and were not part of the value set above.
  EXPECT_EQ(QFileInfo(destination).permissions() & 0x7077, permissions & 0x7077);
  EXPECT_EQ(entries(out), QStringList{QStringLiteral("a.pdf")});
  EXPECT_TRUE(m_lines.contains(QStringLiteral(
      "There is already a file at the output location. Moving file at output location to trash.")));
}

TEST_F(BatchTest, ReplacingTheInputMovesTheOriginalToTheTrash) {
  const QString input = makeInput("in/original.pdf");
  // With neither folder nor paths the destination is the input itself, so overwriting puts the
  // result in the original's place.
  const BatchRun r = run({.inputs = {input}, .overwrite = true, .moveToTrash = true});
  ASSERT_EQ(r.completions.size(), 1);
  EXPECT_FALSE(r.completions.first().second);
  EXPECT_EQ(r.completions.first().first, QStringList{input});
  EXPECT_EQ(QFileInfo(input).size(), 500);
  // The freedesktop Trash layout keeps trashed files in Trash/files below the data folder. The
  // 1000 bytes found there show that it is the original and not the 500-byte result.
  const QString trashed =
      QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Trash/files/original.pdf"));
  EXPECT_EQ(QFileInfo(trashed).size(), 1000) << "the original is in the Trash";
}

TEST_F(BatchTest, TrashRefusalKeepsTheOriginal) {
  // A plain file where the Trash folder belongs makes every move to the Trash fail.
  const QString trash = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Trash"));
  // An earlier test may have left a real Trash folder, and a file cannot be written under the name
  // of an existing folder.
  QDir(trash).removeRecursively();
  QDir().mkpath(qEnvironmentVariable("XDG_DATA_HOME"));
  ASSERT_TRUE(writeFile(trash, "not a folder"));
  const QString input = makeInput("in/keep.pdf");
  const BatchRun r = run({.inputs = {input}, .overwrite = true, .moveToTrash = true});
  // The blocking file goes before the checks, so a failing ASSERT does not leave the Trash broken
  // for other tests.
  QFile::remove(trash);

  ASSERT_EQ(r.completions.size(), 1);
  ASSERT_TRUE(r.completions.first().second) << "the failure is reported";
  EXPECT_TRUE(r.completions.first().first.isEmpty());
  // The full content is compared, so a compressed or partly written file would not pass for the
  // original.
  EXPECT_EQ(readFile(input), QByteArray(1000, 'x')) << "the original is kept, never deleted";
  EXPECT_EQ(entries(path("in")), QStringList{QStringLiteral("keep.pdf")}) << "no staging file is left";
  EXPECT_TRUE(leftoverTemporaryFiles().isEmpty());
  // This line would tell of a fallback that deletes the file when the Trash refuses it, which must
  // not happen.
  EXPECT_TRUE(m_lines.lines().filter(QStringLiteral("Removing the file instead")).isEmpty());
}

TEST_F(BatchTest, AFolderAtTheDestinationIsNeverReplaced) {
  const QString input = makeInput("in/a.pdf");
  // The folder has the very name of the result. Even with overwriting and the Trash both allowed,
  // the batch must fail, and the file inside shows that the folder was not moved or emptied.
  const QString folder = makeFolder("out/a.pdf");
  ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("inside.txt")), "keep"));
  const BatchRun r =
      run({.inputs = {input}, .outputFolder = path("out"), .overwrite = true, .moveToTrash = true});
  ASSERT_EQ(r.completions.size(), 1);
  EXPECT_TRUE(r.completions.first().second);
  EXPECT_EQ(readFile(QDir(folder).filePath(QStringLiteral("inside.txt"))), QByteArray("keep"));
  EXPECT_TRUE(leftoverTemporaryFiles().isEmpty());
}

TEST_F(BatchTest, ACompletionMayStartAnotherBatch) {
  const QString first = makeInput("in/a.pdf");
  const QString second = makeInput("in/b.pdf");
  makeFolder("out/a.pdf");  // a folder in the way makes the first file fail while it is placed
  int innerCompletions = 0;
  int outerCompletions = 0;
  // Both batches are synchronous, so the callbacks may capture the local counters by reference.
  // The second batch starts inside the completion of the first; a lock still held by the
  // compressor at that moment could block it for good.
  m_compressor->batchCompress({first}, path("out"), {}, kProfile, true, false, false, false, {},
                              [&](const QStringList&, const std::optional<EngineError>& error) {
                                EXPECT_TRUE(error);
                                ++outerCompletions;
                                m_compressor->batchCompress(
                                    {second}, path("out"), {}, kProfile, true, false, false, false, {},
                                    [&](const QStringList& paths, const std::optional<EngineError>& inner) {
                                      EXPECT_FALSE(inner);
                                      EXPECT_EQ(paths, QStringList{path("out/b.pdf")});
                                      ++innerCompletions;
                                    });
                              });
  // The inner batch ends within the outer completion, so both counts are final here without
  // waiting.
  EXPECT_EQ(outerCompletions, 1);
  EXPECT_EQ(innerCompletions, 1);
}

TEST_F(BatchTest, TagsOfTheInputGoToTheResult) {
  const QString input = makeInput("in/a.pdf");
  const QStringList tags{QStringLiteral("Red"), QStringLiteral("Work")};
  ASSERT_TRUE(platform::writeTags(input, tags));
  // The tags are read back before the batch, to tell a file system that keeps none from a batch
  // that loses them. In the first case the test is skipped instead of failing.
  QStringList stored;
  ASSERT_TRUE(platform::readTags(input, &stored));
  if (stored.isEmpty()) GTEST_SKIP() << "the test folder's file system keeps no extended attributes";
  const QString out = makeFolder("out");
  run({.inputs = {input}, .outputFolder = out});
  QStringList resultTags;
  ASSERT_TRUE(platform::readTags(QDir(out).filePath(QStringLiteral("a.pdf")), &resultTags));
  // The lists are compared whole, so the order of the tags must survive as well.
  EXPECT_EQ(resultTags, tags);
}

}  // namespace
}  // namespace enginetest
