// Runs of the real pdvx executable, with the real optimiser, on built fixtures and corpus files.
#include "TestFiles.h"

#include <platform/StatisticsFile.h>

#include <TestEnvironment.h>
#include <platform/AppPaths.h>
#include <platform/PropertyList.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using pdvx::ExitStatus;
using platform::StatisticsFile;
using namespace pdvxtest;

namespace {

struct BinaryRun {
  bool crashed = false;
  int exitCode = -1;
  QString out;
};

// Runs pdvx in `folder` (its current directory and PWD) with the test's HOME and XDG folders,
// changed by `variables`.
BinaryRun runPdvx(const QStringList& arguments, const QString& folder,
                  const QList<std::pair<QString, QString>>& variables = {}) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("PWD"), folder);
  for (const auto& [name, value] : variables) environment.insert(name, value);
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(folder);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(QStringLiteral(PDVX_EXECUTABLE), arguments);
  BinaryRun run;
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
  if (!qpdf.waitForFinished(120000)) return false;
  *report = QString::fromUtf8(qpdf.readAllStandardOutput() + qpdf.readAllStandardError());
  return qpdf.exitStatus() == QProcess::NormalExit && (qpdf.exitCode() == 0 || qpdf.exitCode() == 3);
}

void expectSoundSmallerResult(const QString& original, const QString& result, qint64 originalSize) {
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
    QFile::remove(platform::AppPaths::preferencesFile(QStringLiteral("clt.plist")));
  }
  QString path(const QString& name) const { return m_root + QLatin1Char('/') + name; }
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
  const qint64 size = QFileInfo(path("file.pdf")).size();
  const BinaryRun run = runPdvx({"file.pdf"}, m_root);
  ASSERT_FALSE(run.crashed);
  EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
  expectSoundSmallerResult(path("file.pdf"), path("file 2.pdf"), size);
  EXPECT_EQ(QFileInfo(path("file.pdf")).size(), size);  // the original is untouched

  const QVariantMap totals =
      platform::PropertyList::readFile(platform::AppPaths::preferencesFile(QStringLiteral("clt.plist")))
          .value.toMap();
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
  expectSoundSmallerResult(path("keep.pdf"), path("file.pdf"), size);
  EXPECT_FALSE(QFileInfo::exists(path("file 2.pdf")));
  const QString trashFiles = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files");
  const QFileInfoList trashed = QDir(trashFiles).entryInfoList({QStringLiteral("file*.pdf")}, QDir::Files);
  ASSERT_EQ(trashed.size(), 1);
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
  ASSERT_TRUE(writePropertyList(path("Strong.pdvxcp"), QVariantList{exported}));
  ASSERT_TRUE(writeTextPdf(path("file.pdf"), 2));
  const BinaryRun run = runPdvx({"file.pdf", "--profile", "Strong.pdvxcp", "--verbose"}, m_root);
  ASSERT_FALSE(run.crashed);
  EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains(QLatin1String("Using profile first profile found in Strong.pdvxcp.")))
      << run.out.toStdString();
  expectSoundSmallerResult(path("file.pdf"), path("file 2.pdf"), QFileInfo(path("file.pdf")).size());
}

struct BadInputCase {
  const char* name;
  QStringList arguments;
  int exitCode;                   // -1: 0 or 1, whatever the library makes of it, as long as nothing crashes
  const char* outPrefix;          // some line of the output starts with it
  bool blockCacheFolder = false;  // XDG_CACHE_HOME names a file: no temporary folder can be made
};

void PrintTo(const BadInputCase& c, std::ostream* os) {
  *os << c.name;
}

class PdvxBadInput : public PdvxBinary, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(PdvxBadInput, GetsItsMessageAndNoCrash) {
  const BadInputCase& c = GetParam();
  ASSERT_TRUE(writeBytes(path("text.pdf"), "This is plain text with a PDF name.\n"));
  ASSERT_TRUE(writeTextPdf(path("whole.pdf"), 3));
  QFile whole(path("whole.pdf"));
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  ASSERT_TRUE(writeBytes(path("truncated.pdf"), whole.readAll().left(whole.size() / 2)));
  ASSERT_TRUE(writeBytes(path("blocker"), "a file"));
  ASSERT_TRUE(writeBytes(path("broken.pdvxcp"), "<plist><array><dict>"));
  ASSERT_TRUE(writeBytes(path("nopdfs/readme.txt"), "none"));
  ASSERT_TRUE(QDir().mkpath(path("folder.pdf")));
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
    const bool found = std::any_of(lines.cbegin(), lines.cend(), [&c](const QString& line) {
      return line.startsWith(QLatin1String(c.outPrefix));
    });
    EXPECT_TRUE(found) << c.outPrefix << "\n" << run.out.toStdString();
  }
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
    [](const ::testing::TestParamInfo<BadInputCase>& info) { return std::string(info.param.name); });

}  // namespace
