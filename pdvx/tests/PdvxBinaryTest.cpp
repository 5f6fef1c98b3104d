// Runs of the real pdvx executable, with the real optimiser, on built fixtures and corpus files.
#include "TestFiles.h"

#include <platform/StatisticsFile.h>

#include <TestEnvironment.h>
#include <platform/AppPaths.h>
#include <platform/PropertyList.h>

#include <SmallTmpfs.h>

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <CaseName.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <memory>

#include <signal.h>
#include <unistd.h>

using pdvx::ExitStatus;
using platform::StatisticsFile;
using namespace pdvxtest;

namespace {

// Starts pdvx as a child process and judges it by its exit code, its standard output and the files
// it leaves. Each test builds inputs in the fresh folder of PdvxBinary, calls runPdvx and checks
// the results with qpdf, both as a command and as a library. Two table-driven fixtures build on
// that one: the first feeds bad input, the second makes disks full, system calls fail or the
// process die. The preferences, cache and Trash folders come from the environment and outlast a
// single run, so they are cleaned before anything in them is compared.
struct BinaryRun {
  // Also set when the program could not be started or ran into the time limit.
  bool crashed = false;
  // Means something only while crashed is false; a run that timed out leaves it at -1.
  int exitCode = -1;
  QString out;
};

// Runs pdvx in `folder` (its current directory and PWD) with the test's HOME and XDG folders,
// changed by `variables`; under `wrapper` (a program and its arguments, strace say) when given.
BinaryRun runPdvx(const QStringList& arguments, const QString& folder,
                  const QList<std::pair<QString, QString>>& variables = {}, const QStringList& wrapper = {}) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Setting the working directory of a QProcess does not touch PWD, which would still name the
  // folder of the test program.
  environment.insert(QStringLiteral("PWD"), folder);
  // Inserted last, so a test can override whatever was inherited, such as XDG_CACHE_HOME.
  for (const auto& [name, value] : variables) environment.insert(name, value);
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(folder);
  // Standard error is kept apart and not returned, so the message checks see standard output
  // alone.
  process.setProcessChannelMode(QProcess::SeparateChannels);
  if (wrapper.isEmpty())
    process.start(QStringLiteral(PDVX_EXECUTABLE), arguments);
  else
    process.start(wrapper.first(), wrapper.mid(1) + QStringList{QStringLiteral(PDVX_EXECUTABLE)} + arguments);
  BinaryRun run;
  // Ten minutes. After the kill a second wait collects the dead child before the QProcess goes out
  // of scope.
  if (!process.waitForFinished(600000)) {
    process.kill();
    process.waitForFinished();
    run.crashed = true;
    return run;
  }
  run.crashed = process.exitStatus() != QProcess::NormalExit;
  run.exitCode = process.exitCode();
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  return run;
}

// qpdf --check passes (0) or only warns (3).
bool passesQpdfCheck(const QString& path, QString* report) {
  QProcess qpdf;
  qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
  // On this path the report stays as the caller passed it. It is also taken when qpdf cannot be
  // started, so a missing qpdf fails the check.
  if (!qpdf.waitForFinished(120000)) return false;
  *report = QString::fromUtf8(qpdf.readAllStandardOutput() + qpdf.readAllStandardError());
  return qpdf.exitStatus() == QProcess::NormalExit && (qpdf.exitCode() == 0 || qpdf.exitCode() == 3);
}

// The original's size is passed in because the file may have been replaced by now; the page count
// needs a readable original, for which a copy will do.
void expectSoundSmallerResult(const QString& original, const QString& result, qint64 originalSize) {
  // A fatal assertion leaves only this helper, so the calling test carries on after it.
  ASSERT_TRUE(QFileInfo::exists(result)) << result.toStdString();
  EXPECT_LT(QFileInfo(result).size(), originalSize) << result.toStdString();
  QString report;
  EXPECT_TRUE(passesQpdfCheck(result, &report)) << result.toStdString() << "\n" << report.toStdString();
  EXPECT_EQ(pageCount(result), pageCount(original)) << result.toStdString();
}

class PdvxBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = freshFolder(QStringLiteral("binary"));
    // The preferences folder exists once the application has run; the tool adds to it then.
    QDir().mkpath(platform::AppPaths::preferencesDir());
    // This folder is shared by the tests, unlike m_root. Totals left by an earlier run would be
    // added to and the sums would no longer equal the sizes of one file.
    QFile::remove(platform::AppPaths::preferencesFile(QStringLiteral("clt.plist")));
  }
  QString path(const QString& name) const { return m_root + QLatin1Char('/') + name; }
  // Returns the path of the copy, or an empty string when the corpus lacks the file or the copy
  // fails, so that a caller can skip. QFile::copy does not overwrite, so the target name has to be
  // free.
  QString copyCorpus(const QString& name, const QString& as) {
    const QString source = testsupport::corpusFile(name);
    if (source.isEmpty()) return {};
    QDir().mkpath(QFileInfo(path(as)).absolutePath());
    return QFile::copy(source, path(as)) ? path(as) : QString();
  }
  QString m_root;
};

TEST_F(PdvxBinary, WritesTheSmallerResultBesideTheOriginalAndCountsIt) {
  ASSERT_TRUE(writeTextPdf(path("file.pdf"), 4));
  // Taken before the run, so that the later comparison can tell whether the original changed.
  const qint64 size = QFileInfo(path("file.pdf")).size();
  const BinaryRun run = runPdvx({"file.pdf"}, m_root);
  ASSERT_FALSE(run.crashed);
  EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
  expectSoundSmallerResult(path("file.pdf"), path("file 2.pdf"), size);
  EXPECT_EQ(QFileInfo(path("file.pdf")).size(), size);  // the original is untouched

  const QVariantMap totals =
      platform::PropertyList::readFile(platform::AppPaths::preferencesFile(QStringLiteral("clt.plist")))
          .value.toMap();
  // The equality holds because SetUp removed the file: these totals come from this run alone.
  EXPECT_EQ(totals.value(StatisticsFile::originalTotalKey).toLongLong(), size);
  EXPECT_EQ(totals.value(StatisticsFile::compressedTotalKey).toLongLong(),
            QFileInfo(path("file 2.pdf")).size());
}

TEST_F(PdvxBinary, CompressesACorpusPaper) {
  const QString paper = copyCorpus(QStringLiteral("pdfjs-tracemonkey.pdf"), QStringLiteral("paper.pdf"));
  if (paper.isEmpty()) GTEST_SKIP() << "corpus not available";
  const qint64 size = QFileInfo(paper).size();
  const BinaryRun run = runPdvx({"paper.pdf", "--verbose"}, m_root);
  ASSERT_FALSE(run.crashed);
  EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains(QLatin1String("Starting compression of file 1 of 1. Please wait.")));
  expectSoundSmallerResult(paper, path("paper 2.pdf"), size);
}

TEST_F(PdvxBinary, OutputFolderTakesEveryResult) {
  ASSERT_TRUE(writeTextPdf(path("a.pdf"), 1));
  ASSERT_TRUE(writeTextPdf(path("b.pdf"), 2));
  // The folder does not exist yet, not even its parent. Both results go into it under their
  // original names, without the added 2 they get beside the original.
  const BinaryRun run = runPdvx({"a.pdf", "b.pdf", "--output", "out/new"}, m_root);
  ASSERT_FALSE(run.crashed);
  EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
  expectSoundSmallerResult(path("a.pdf"), path("out/new/a.pdf"), QFileInfo(path("a.pdf")).size());
  expectSoundSmallerResult(path("b.pdf"), path("out/new/b.pdf"), QFileInfo(path("b.pdf")).size());
}

TEST_F(PdvxBinary, ReplaceMovesTheOriginalToTheTrash) {
  ASSERT_TRUE(writeTextPdf(path("file.pdf"), 3));
  ASSERT_TRUE(writeTextPdf(path("keep.pdf"), 3));  // an identical copy to compare with
  const qint64 size = QFileInfo(path("file.pdf")).size();
  const BinaryRun run = runPdvx({"file.pdf", "--replace"}, m_root);
  ASSERT_FALSE(run.crashed);
  EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
  // After the run file.pdf is the result itself, so comparing its page count with its own would
  // prove nothing; keep.pdf stands in for the original.
  expectSoundSmallerResult(path("keep.pdf"), path("file.pdf"), size);
  EXPECT_FALSE(QFileInfo::exists(path("file 2.pdf")));
  const QString trashFiles = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files");
  const QFileInfoList trashed = QDir(trashFiles).entryInfoList({QStringLiteral("file*.pdf")}, QDir::Files);
  ASSERT_EQ(trashed.size(), 1);
  // The result is smaller than the original, so the full size shows that the original went into
  // the Trash.
  EXPECT_EQ(trashed.first().size(), size);
}

TEST_F(PdvxBinary, FoldersWithAndWithoutSubfolders) {
  ASSERT_TRUE(writeTextPdf(path("folder/top.pdf"), 1));
  ASSERT_TRUE(writeTextPdf(path("folder/inner/deep.pdf"), 1));
  BinaryRun run = runPdvx({"folder"}, m_root);
  ASSERT_FALSE(run.crashed);
  EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
  EXPECT_TRUE(QFileInfo::exists(path("folder/top 2.pdf")));
  EXPECT_FALSE(QFileInfo::exists(path("folder/inner/deep 2.pdf")));

  // The three files are top.pdf, the top 2.pdf of the first run and inner/deep.pdf, so this count
  // depends on the first run having come before.
  run = runPdvx({"folder", "--subfolders", "--verbose"}, m_root);
  ASSERT_FALSE(run.crashed);
  EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
  // top 2.pdf is itself a PDF in the folder now, so three files are found.
  EXPECT_TRUE(run.out.contains(QLatin1String("You have specified a folder that contains 3 files")))
      << run.out.toStdString();
  expectSoundSmallerResult(path("folder/inner/deep.pdf"), path("folder/inner/deep 2.pdf"),
                           QFileInfo(path("folder/inner/deep.pdf")).size());
}

TEST_F(PdvxBinary, ExportedProfileFileIsUsed) {
  // The form the application exports: an array of profile dictionaries with every attribute.
  const QVariantMap exported{{QStringLiteral("title"), QStringLiteral("Strong Compression")},
                             {QStringLiteral("rank"), qint64(0)},
                             {QStringLiteral("uuid"), QStringLiteral("5E0E6C1E-0D0B-4C84-9B11-3A51C09DA0AF")},
                             {QStringLiteral("hasBeenCreatedByApp"), true},
                             {QStringLiteral("imageQuality"), 0.5},
                             {QStringLiteral("imageResolution"), 100.0},
                             {QStringLiteral("stripMetadata"), true},
                             {QStringLiteral("stripThumbnails"), true},
                             {QStringLiteral("removeProducer"), false},
                             {QStringLiteral("updateModificationAndCreationDate"), false},
                             {QStringLiteral("updateModificationDate"), true}};
  // The dictionary is wrapped in a list, as the tool takes the first profile of an array.
  ASSERT_TRUE(writePropertyList(path("Strong.pdvxcp"), QVariantList{exported}));
  ASSERT_TRUE(writeTextPdf(path("file.pdf"), 2));
  const BinaryRun run = runPdvx({"file.pdf", "--profile", "Strong.pdvxcp", "--verbose"}, m_root);
  ASSERT_FALSE(run.crashed);
  EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains(QLatin1String("Using profile first profile found in Strong.pdvxcp.")))
      << run.out.toStdString();
  expectSoundSmallerResult(path("file.pdf"), path("file 2.pdf"), QFileInfo(path("file.pdf")).size());
}

// One row of the table. The arguments name files that the test creates in the run's folder, so
// they can stay relative.
struct BadInputCase {
  const char* name;
  QStringList arguments;
  int exitCode;                   // -1: 0 or 1, whatever the library makes of it, as long as nothing crashes
  // Null leaves the output unchecked.
  const char* outPrefix;          // some line of the output starts with it
  bool blockCacheFolder = false;  // XDG_CACHE_HOME names a file: no temporary folder can be made
};

// GoogleTest finds this by argument-dependent lookup and prints the name of a failing row instead
// of the bytes of the struct.
void PrintTo(const BadInputCase& c, std::ostream* os) {
  *os << c.name;
}

class PdvxBadInput : public PdvxBinary, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(PdvxBadInput, GetsItsMessageAndNoCrash) {
  const BadInputCase& c = GetParam();
  // Every row gets the full set of files, although its arguments use one or two of them; the
  // folder is fresh for each row.
  ASSERT_TRUE(writeBytes(path("text.pdf"), "This is plain text with a PDF name.\n"));
  ASSERT_TRUE(writeTextPdf(path("whole.pdf"), 3));
  QFile whole(path("whole.pdf"));
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  // Keeps the first half, so a file of 1000 bytes is cut to 500 and loses its end, where the
  // cross-reference table and the trailer are. size gives the length of the file whatever readAll
  // has consumed.
  ASSERT_TRUE(writeBytes(path("truncated.pdf"), whole.readAll().left(whole.size() / 2)));
  // A plain file where one row wants a parent folder, so blocker/out cannot be created.
  ASSERT_TRUE(writeBytes(path("blocker"), "a file"));
  ASSERT_TRUE(writeBytes(path("broken.pdvxcp"), "<plist><array><dict>"));
  ASSERT_TRUE(writeBytes(path("nopdfs/readme.txt"), "none"));
  ASSERT_TRUE(QDir().mkpath(path("folder.pdf")));
  // The outcome of the copy is ignored here, because only the row that names locked.pdf needs it
  // and only that row is skipped without it.
  copyCorpus(QStringLiteral("pypdf-libreoffice-writer-password.pdf"), QStringLiteral("locked.pdf"));
  if (c.arguments.contains(QLatin1String("locked.pdf")) && !QFileInfo::exists(path("locked.pdf")))
    GTEST_SKIP() << "corpus not available";

  QList<std::pair<QString, QString>> variables;
  if (c.blockCacheFolder) {
    ASSERT_TRUE(writeBytes(path("cache-blocker"), "a file"));
    variables.append({QStringLiteral("XDG_CACHE_HOME"), path("cache-blocker")});
  }
  const BinaryRun run = runPdvx(c.arguments, m_root, variables);
  ASSERT_FALSE(run.crashed) << run.out.toStdString();
  if (c.exitCode >= 0) {
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out.toStdString();
  } else {
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode;
  }
  if (c.outPrefix) {
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    // A prefix is enough because the rest of the line may hold details, such as a reason, that the
    // table does not fix.
    const bool found = std::any_of(lines.cbegin(), lines.cend(), [&c](const QString& line) {
      return line.startsWith(QLatin1String(c.outPrefix));
    });
    EXPECT_TRUE(found) << c.outPrefix << "\n" << run.out.toStdString();
  }
  // Two inputs are given in this row. Without a temporary folder the run has to end at the first
  // one, leaving no result for whole.pdf.
  if (c.blockCacheFolder) {
    EXPECT_FALSE(QFileInfo::exists(path("whole 2.pdf")));
    EXPECT_FALSE(run.out.contains(QLatin1String("sdfgWWe"))) << "no later input is started";
  }
  // Whatever came out of a damaged input is a sound PDF.
  if (QFileInfo::exists(path("truncated 2.pdf"))) {
    QString report;
    EXPECT_TRUE(passesQpdfCheck(path("truncated 2.pdf"), &report)) << report.toStdString();
  }
}

// In these rows 2 goes with arguments, profiles or output folders that are unusable before any
// input is compressed, and 1 with a compression that could not be completed, a missing input
// included. The prefixes have to match the tool's text letter for letter. The final true of the
// last row switches on blockCacheFolder.
INSTANTIATE_TEST_SUITE_P(
    Table, PdvxBadInput,
    ::testing::Values(
        BadInputCase{"NoArguments", {}, 2, "ERROR: No input paths have been provided."},
        BadInputCase{"Help", {"--help"}, 0, "How to use PDF Vindorax's command line interface?"},
        BadInputCase{"MissingFile",
                     {"missing.pdf"},
                     1,
                     "ERROR: Unable to complete compression via comamnd line tool. "},
        BadInputCase{"FolderWithoutPdfs",
                     {"nopdfs"},
                     2,
                     "ERROR: #q35gFE22 No PDF files have been found in that folder."},
        BadInputCase{
            "NotAPdf", {"text.pdf"}, 1, "ERROR: Unable to complete compression via comamnd line tool. "},
        BadInputCase{"FolderNamedLikeAPdf",
                     {"folder.pdf"},
                     1,
                     "ERROR: Unable to complete compression via comamnd line tool. "},
        BadInputCase{"TruncatedPdf", {"truncated.pdf"}, -1, nullptr},
        BadInputCase{"EncryptedWithoutPassword",
                     {"locked.pdf"},
                     1,
                     "ERROR: Unable to complete compression via comamnd line tool. "},
        BadInputCase{"UnreadableProfile",
                     {"whole.pdf", "broken.pdvxcp"},
                     2,
                     "ERROR: Failed to read profile at broken.pdvxcp. "},
        BadInputCase{"OutputFolderCannotBeMade",
                     {"whole.pdf", "--output", "blocker/out"},
                     2,
                     "ERROR: Unable to create output directory "},
        BadInputCase{"TemporaryFolderCannotBeMade",
                     {"whole.pdf", "text.pdf"},
                     1,
                     "ERROR: Unable to complete compression via comamnd line tool. The temporary folder for "
                     "the compressed files could not be made.",
                     true}),
    testsupport::CaseName());

// ---- Faults: full disks, a damaged trailer, kills, stale working folders, write errors --------

QByteArray readFile(const QString& path) {
  // A missing or unreadable file gives the same empty array as an empty one, so the fault test
  // counts the pages of the input as well.
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The pages of the file as a strict reader finds them, without any repair; -1 when it cannot.
int strictPageCount(const QString& path) {
  try {
    QPDF pdf;
    // Only keeps warnings from being printed; they are still collected for getWarnings below.
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(false);
    pdf.processFile(QFile::encodeName(path).constData());
    // Asking for the type makes qpdf parse the object. Damage in an object that no page refers to
    // is found too, which is why the warnings are read after this loop.
    for (QPDFObjectHandle& object : pdf.getAllObjects()) (void)object.getTypeCode();
    const int pages = static_cast<int>(pdf.getAllPages().size());
    return pdf.getWarnings().empty() ? pages : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

// strace can run and trace a program here (it may be missing, or tracing may be forbidden).
bool straceWorks() {
  QProcess strace;
  strace.start(QStringLiteral("strace"), {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                                          QStringLiteral("/dev/null"), QStringLiteral("true")});
  // strace passes on the exit code of the program it traces, and true gives 0. A strace that is
  // missing fails at the wait.
  return strace.waitForFinished(30000) && strace.exitStatus() == QProcess::NormalExit &&
         strace.exitCode() == 0;
}

// strace changing the outcome of a system call of pdvx (failing it, or killing pdvx at it).
QStringList straceInjecting(const QString& call, const QString& injection) {
  // With fsync and error=EIO the last argument becomes inject=fsync:error=EIO. -f extends the
  // tracing to threads and child processes, and the log goes to /dev/null so that it does not mix
  // with other output.
  return {QStringLiteral("strace"),
          QStringLiteral("-f"),
          QStringLiteral("-qq"),
          QStringLiteral("-o"),
          QStringLiteral("/dev/null"),
          QStringLiteral("-e"),
          QStringLiteral("trace=") + call,
          QStringLiteral("-e"),
          QStringLiteral("inject=%1:%2").arg(call, injection)};
}

// The renames and links a run of pdvx makes, in order, each with its count among the calls of its
// name so far (1 for the first rename, 2 for the second ...), as strace's "when" counts them.
QList<std::pair<QString, int>> renamesAndLinks(const QStringList& arguments, const QString& folder,
                                               const QString& log) {
  // This is a full run that really changes the files, so a caller that passes --replace has to
  // restore the input afterwards.
  runPdvx(arguments, folder, {},
          {QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"),
           QStringLiteral("--seccomp-bpf"), QStringLiteral("-e"),
           QStringLiteral("trace=rename,renameat,renameat2,link,linkat"), QStringLiteral("-o"), log});
  QFile file(log);
  QList<std::pair<QString, int>> calls;
  QMap<QString, int> seen;
  // Without a log the list is empty, which the caller reports as too few calls.
  if (!file.open(QIODevice::ReadOnly)) return calls;
  // With -f a line may begin with a process id: "1234 rename(" yields rename. Lines on signals,
  // exits or resumed calls do not have this form, so an interrupted call is counted once, where it
  // starts.
  static const QRegularExpression call(QStringLiteral("^(?:\\d+\\s+)?(\\w+)\\("));
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QRegularExpressionMatch match = call.match(QString::fromUtf8(line));
    // A name not seen before starts at 0 and is raised before use: link, rename, rename gives link
    // 1, rename 1, rename 2.
    if (match.hasMatch()) calls.append({match.captured(1), ++seen[match.captured(1)]});
  }
  return calls;
}

// Hidden and System bring in dot files and broken links, so that no leftover is overlooked.
// Sorting by name lets whole lists be compared, and a folder that does not exist gives an empty
// list.
QStringList entriesOf(const QString& folder, QDir::Filters filters = QDir::AllEntries) {
  return QDir(folder).entryList(filters | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

enum class Fault {
  WorkingFolderFull,    // $XDG_CACHE_HOME on a full tmpfs
  DestinationFull,      // the original on a full tmpfs
  TrailerWithoutSize,   // "/Size" spelt "/Sizf" in the trailer
  KilledAtEachStep,     // SIGKILL at each rename and link in turn
  StaleWorkingFolders,  // folders of dead and live processes, and look-alikes, in the cache
  FlushFails,           // fsync answers EIO
};

// What the original's name holds afterwards.
enum class Outcome { Original, Replaced, OriginalOrReplaced };

struct FaultCase {
  const char* name;
  Fault fault;
  int exitCode;         // -1: a killed run has none
  const char* message;  // printed when the run fails
  Outcome outcome;
};

class PdvxFaults : public PdvxBinary, public ::testing::WithParamInterface<FaultCase> {
 protected:
  // Written into the fixture and then demanded of whatever file bears its name after each run.
  static constexpr int kPages = 200;

  static QString trashFiles() {
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files");
  }
  // The folder below a cache home in which the tmp- folders are laid and looked for. The cache
  // home is an argument because one row moves it to another file system.
  static QString workingFolders(const QString& cacheHome) {
    return cacheHome + QLatin1Char('/') + platform::AppPaths::bundleId();
  }

  // Folders of a cache as the stale-folder row lays them out, with the names kept or removed.
  struct StaleLayout {
    // Bare folder names without a path, to be compared with what entriesOf returns.
    QStringList removed;
    QStringList kept;
    QString outsideFile;  // reached through a link in a stale folder; must survive
  };
  StaleLayout layStaleFolders(const QString& folders) {
    StaleLayout layout;
    // Above the largest pid Linux hands out (2^22), so no process runs under it: the pid of an
    // ended process could come round again during the test on a busy machine.
    const QString dead = QString::number((1 << 22) + 4711);
    // The test's own process runs for as long as the test does, so its id is sure to be a live
    // one.
    const QString live = QString::number(QCoreApplication::applicationPid());
    const QString outside = path("outside");
    QDir().mkpath(outside);
    layout.outsideFile = outside + QStringLiteral("/keep.pdf");
    writeBytes(layout.outsideFile, "keep");

    // The name is tmp-, a process id and six characters, here tmp-4199015-aB3dE9.
    const QString stale = folders + QStringLiteral("/tmp-") + dead + QStringLiteral("-aB3dE9");
    // Puts a file into a nested folder, so that removal has to be recursive. It comes before the
    // link below, which needs the stale folder to exist.
    writeBytes(stale + QStringLiteral("/inner/16 MB result.pdf"), QByteArray(4096, 'x'));
    // Creates link-to-outside, pointing at the outside folder. A removal that followed it would
    // delete keep.pdf.
    QFile::link(outside, stale + QStringLiteral("/link-to-outside"));
    layout.removed << QFileInfo(stale).fileName();
    // Three names that must survive: one with a live process id, one whose last part has three
    // characters instead of six, and one with a letter in place of the id.
    for (const QString& name :
         {QStringLiteral("tmp-") + live + QStringLiteral("-Live01"),
          QStringLiteral("tmp-") + dead + QStringLiteral("-abc"), QStringLiteral("tmp-x-Name01")}) {
      QDir().mkpath(folders + QLatin1Char('/') + name);
      layout.kept << name;
    }
    // The name fits a stale folder, but the entry is itself a symbolic link and has to stay.
    const QString link = QStringLiteral("tmp-") + dead + QStringLiteral("-Link01");
    QFile::link(outside, folders + QLatin1Char('/') + link);
    layout.kept << link;
    // Giving a folder to another user needs root, so for an ordinary user this case is left out of
    // the layout.
    if (::geteuid() == 0) {  // a folder of another user's
      const QString foreign = QStringLiteral("tmp-") + dead + QStringLiteral("-Other1");
      QDir().mkpath(folders + QLatin1Char('/') + foreign);
      EXPECT_EQ(::chown(QFile::encodeName(folders + QLatin1Char('/') + foreign).constData(), 65534, 65534),
                0);
      layout.kept << foreign;
    }
    return layout;
  }
};

TEST_P(PdvxFaults, TheOriginalStaysOrACompleteFileReplacesIt) {
  const FaultCase& row = GetParam();
  // Declared out here so that the mount lasts through all the runs and checks; most rows leave it
  // null.
  std::unique_ptr<testsupport::SmallTmpfs> tmpfs;
  if (row.fault == Fault::WorkingFolderFull || row.fault == Fault::DestinationFull) {
    tmpfs = std::make_unique<testsupport::SmallTmpfs>(m_root, 2 * 1024 * 1024);
    if (!tmpfs->mounted()) GTEST_SKIP() << tmpfs->reason().toStdString();
  }
  if ((row.fault == Fault::KilledAtEachStep || row.fault == Fault::FlushFails) && !straceWorks())
    GTEST_SKIP() << "strace is not installed or cannot trace here";

  // Only the row with the full destination puts the original on the small file system; the others
  // keep it apart from their cache.
  const QString folder = row.fault == Fault::DestinationFull ? tmpfs->path() : path("files");
  const QString input = folder + QStringLiteral("/report.pdf");
  ASSERT_TRUE(writeTextPdf(input, kPages));
  if (row.fault == Fault::TrailerWithoutSize) {
    QByteArray bytes = readFile(input);
    // The last match is taken because the trailer stands near the end. Five bytes replace five, so
    // the offsets in the cross-reference table still hold and the missing key is the only damage.
    const qsizetype at = bytes.lastIndexOf("/Size");
    ASSERT_GT(at, 0);
    ASSERT_TRUE(writeBytes(input, bytes.replace(at, 5, "/Sizf")));
    ASSERT_EQ(strictPageCount(input), -1) << "readers must repair it";
    ASSERT_EQ(pageCount(input), kPages);
  }
  // Read after the trailer was changed, so later comparisons are with the bytes pdvx was actually
  // given.
  const QByteArray original = readFile(input);

  QList<std::pair<QString, QString>> variables;
  QString cacheHome = qEnvironmentVariable("XDG_CACHE_HOME");
  if (row.fault == Fault::WorkingFolderFull) {
    cacheHome = tmpfs->path();
    variables.append({QStringLiteral("XDG_CACHE_HOME"), cacheHome});
  }
  if (tmpfs) {
    // Fills the disk only now, since the original may have to fit on it first. 8192 bytes stay
    // free, which lets a run begin writing before space runs out.
    ASSERT_TRUE(tmpfs->fillLeaving(8192));
  }
  StaleLayout stale;
  if (row.fault == Fault::StaleWorkingFolders) stale = layStaleFolders(workingFolders(cacheHome));

  // A single empty wrapper means one plain run; the rows that use strace put their own list in its
  // place.
  QList<QStringList> wrappers{QStringList()};
  if (row.fault == Fault::FlushFails)
    wrappers = {straceInjecting(QStringLiteral("fsync"), QStringLiteral("error=EIO"))};
  if (row.fault == Fault::KilledAtEachStep) {
    // A plain run would not be killed, so the empty wrapper goes. If the recording finds link 1
    // and rename 1, the loop makes two runs, one killed at each call.
    wrappers.clear();
    for (const auto& [call, count] :
         renamesAndLinks({input, QStringLiteral("--replace")}, m_root, path("calls.log")))
      wrappers << straceInjecting(call, QStringLiteral("signal=SIGKILL:when=%1").arg(count));
    ASSERT_GE(wrappers.size(), 2) << "pdvx renames and links as it replaces a file";
  }

  int keptWhileInTheTrash = 0;  // runs killed after the link into the Trash, before the rename
  for (const QStringList& wrapper : wrappers) {
    SCOPED_TRACE(wrapper.join(QLatin1Char(' ')).toStdString());
    // The parent of files is the Trash itself. An entry left by the previous run would make it
    // impossible to tell what this run put there.
    QDir(QFileInfo(trashFiles()).absolutePath()).removeRecursively();  // files/ and info/
    // The recording run and each run of the loop may have replaced the input, so the same bytes
    // are put back each time.
    ASSERT_TRUE(writeBytes(input, original));
    // A killed run cannot tidy up after itself, and its partial file must not be taken for one of
    // the next run.
    for (const QString& part : entriesOf(folder, QDir::Files).filter(QStringLiteral(".part")))
      QFile::remove(folder + QLatin1Char('/') + part);

    const BinaryRun run = runPdvx({input, QStringLiteral("--replace")}, m_root, variables, wrapper);
    const QByteArray now = readFile(input);
    // With the changed trailer the original itself gives -1 here, so that row can pass only once
    // the file has been replaced.
    EXPECT_EQ(strictPageCount(input), kPages) << "the name always holds a complete document";
    const QStringList trashed = entriesOf(trashFiles());
    // A killed run has no exit code or message to compare and may leave a partial file, so these
    // checks are for the other rows.
    if (row.fault != Fault::KilledAtEachStep) {
      EXPECT_FALSE(run.crashed);
      EXPECT_EQ(run.exitCode, row.exitCode) << run.out.toStdString();
      EXPECT_TRUE(run.out.contains(QLatin1String(row.message))) << run.out.toStdString();
      EXPECT_TRUE(entriesOf(folder, QDir::Files).filter(QStringLiteral(".part")).isEmpty());
    }
    if (now == original) {
      EXPECT_NE(row.outcome, Outcome::Replaced) << run.out.toStdString();
      // The original now has two names, its own and the one in the Trash: the run ended after the
      // link and before the rename. Otherwise the Trash has to be empty.
      if (trashed == QStringList{QStringLiteral("report.pdf")}) {
        EXPECT_EQ(readFile(trashFiles() + QStringLiteral("/report.pdf")), original);
        ++keptWhileInTheTrash;
      } else {
        EXPECT_TRUE(trashed.isEmpty()) << trashed.join(QLatin1Char(' ')).toStdString();
      }
    } else {
      EXPECT_NE(row.outcome, Outcome::Original) << run.out.toStdString();
      EXPECT_LT(now.size(), original.size());
      // The link into the Trash comes before the rename over the input, so a replaced input
      // without its original in the Trash means that this order was broken.
      ASSERT_EQ(trashed, QStringList{QStringLiteral("report.pdf")});
      EXPECT_EQ(readFile(trashFiles() + QStringLiteral("/report.pdf")), original)
          << "the original is in the Trash";
    }
  }

  if (row.fault == Fault::KilledAtEachStep) {
    // Guards the row itself: if no kill fell between the two steps, the state it is about was not
    // tested.
    EXPECT_GT(keptWhileInTheTrash, 0) << "no run was killed between the link into the Trash and the rename";
    // The working folders the killed runs left are removed by the next run, but for one whose pid
    // another process has taken meanwhile (pids come round again quickly on a busy machine).
    ASSERT_TRUE(writeBytes(input, original));
    EXPECT_EQ(runPdvx({input, QStringLiteral("--replace")}, m_root).exitCode, 0);
    // Section 1 between the dashes is the process id, 4199015 in tmp-4199015-aB3dE9. Signal 0
    // sends nothing and only asks whether that process exists, so a folder may remain only if its
    // id is in use.
    for (const QString& left : entriesOf(workingFolders(cacheHome)).filter(QStringLiteral("tmp-")))
      EXPECT_EQ(::kill(left.section(QLatin1Char('-'), 1, 1).toInt(), 0), 0) << left.toStdString();
  }
  if (row.fault == Fault::StaleWorkingFolders) {
    // The plain run in the loop above has done the cleaning, so the folder is only listed here.
    const QStringList left = entriesOf(workingFolders(cacheHome));
    for (const QString& name : stale.removed) EXPECT_FALSE(left.contains(name)) << name.toStdString();
    for (const QString& name : stale.kept) EXPECT_TRUE(left.contains(name)) << name.toStdString();
    EXPECT_EQ(readFile(stale.outsideFile), QByteArray("keep")) << "no link was followed";
  }
}

// Exit code 1 goes with an untouched original and 0 with a replaced one. The killed row accepts
// either, because the outcome depends on whether the kill came before or after the final rename.
INSTANTIATE_TEST_SUITE_P(
    Rows, PdvxFaults,
    ::testing::Values(
        FaultCase{"FullDiskUnderTheWorkingFolder", Fault::WorkingFolderFull, 1, "No space left on device",
                  Outcome::Original},
        FaultCase{"FullDiskAtTheDestination", Fault::DestinationFull, 1, "No space left on device",
                  Outcome::Original},
        FaultCase{"TrailerWithoutSize", Fault::TrailerWithoutSize, 0, "", Outcome::Replaced},
        FaultCase{"KillBetweenLinkAndRename", Fault::KilledAtEachStep, -1, "", Outcome::OriginalOrReplaced},
        FaultCase{"StaleFoldersRemovedLiveOnesKept", Fault::StaleWorkingFolders, 0, "", Outcome::Replaced},
        FaultCase{"AWriteErrorsMessage", Fault::FlushFails, 1, "Input/output error", Outcome::Original}),
    testsupport::CaseName());

}  // namespace
