// The command line of pdvx on the recording engine: which inputs, outputs, profile and messages
// each argument list gives, and the exit status.
#include "TestFiles.h"

#include <PdfOptimizeRecording.h>
#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <CaseName.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using pdvx::ExitStatus;
using namespace pdvxtest;

namespace {

// Runs whole command lines against a recording engine and compares what was printed, opened and
// written. A table of argument lists covers parsing: each row runs in the same small tree of files
// and names its expected results. Separate tests then cover what needs more setup, such as forced
// engine failures, results that do not shrink, the Trash and the log. The recorder's state is
// shared by the whole process, so each fixture resets it before a run.
const QString kNoInput = QStringLiteral("ERROR: No input paths have been provided.");
const QString kNoPdf = QStringLiteral("ERROR: #q35gFE22 No PDF files have been found in that folder.");
const QString kOutputLast =
    QStringLiteral("ERROR: The output flag has been set without specifying an output path");
const QString kCountMismatch =
    QStringLiteral("ERROR: Please make sure there are as many output paths as input paths");
// Only the beginning of the message: the engine's description follows it. Tests use it as a prefix
// or append the description they forced.
const QString kEngineFailure =
    QStringLiteral("ERROR: Unable to complete compression via comamnd line tool. ");

// The quality is a fraction that reaches the engine as a percentage, so 0.25 shows up as
// "SetImageQuality(25)". Giving each profile in the tree its own value would let a test tell which
// was used; here 0.5 marks the first of a list and 0.25 the single one.
QVariantMap profileWithQuality(double quality) {
  return {{QStringLiteral("title"), QStringLiteral("Exported")},
          {QStringLiteral("imageQuality"), quality},
          {QStringLiteral("imageResolution"), 150.0}};
}

// The tree every case runs in; the working directory is its root.
void buildTree(const QString& root) {
  // Some of these exist to be passed over: .hidden.pdf must not be opened, and sub/three.pdf only
  // with "--subfolders". C.PDF and UP.PDF show that upper case is accepted inside a folder but not
  // in an argument.
  for (const char* pdf : {"a.pdf", "b.pdf", "docs/one.pdf", "docs/two.pdf", "docs/.hidden.pdf",
                          "docs/sub/three.pdf", "more/four.pdf", "caps/C.PDF", "UP.PDF"})
    ASSERT_TRUE(writeTextPdf(root + QLatin1Char('/') + QLatin1String(pdf), 1)) << pdf;
  ASSERT_TRUE(writeBytes(root + QStringLiteral("/docs/notes.txt"), "notes"));
  ASSERT_TRUE(writeBytes(root + QStringLiteral("/empty/readme.txt"), "nothing here"));
  // A plain file where "blocker/sub" needs a folder, so creating that output folder has to fail.
  ASSERT_TRUE(writeBytes(root + QStringLiteral("/blocker"), "a file, not a folder"));
  ASSERT_TRUE(writePropertyList(root + QStringLiteral("/two.pdvxcp"),
                                QVariantList{profileWithQuality(0.5), profileWithQuality(0.75)}));
  ASSERT_TRUE(writePropertyList(root + QStringLiteral("/one.pdvxcp"), profileWithQuality(0.25)));
  // An empty list and a list with one entry that is no dictionary can both be read, so they lead
  // to the default profile and not to an error.
  ASSERT_TRUE(writePropertyList(root + QStringLiteral("/empty.pdvxcp"), QVariantList{}));
  ASSERT_TRUE(writePropertyList(root + QStringLiteral("/mixed.pdvxcp"),
                                QVariantList{profileWithQuality(0.5), QStringLiteral("not a profile")}));
  // Cut off in the middle of a key, so that reading fails, unlike the readable files above.
  ASSERT_TRUE(
      writeBytes(root + QStringLiteral("/broken.pdvxcp"), "<?xml version=\"1.0\"?><plist><dict><key>"));
}

// Paths the engine opened, relative to root, in call order.
QStringList openedInputs(const QString& root) {
  QStringList opened;
  const QStringList calls = QString::fromUtf8(PdfOptimizeRecordingCallsWithPrefix("OpenA")).split('\n');
  for (const QString& call : calls) {
    if (!call.startsWith(QLatin1String("OpenA("))) continue;
    // "OpenA(" is 6 characters long, so the path starts at index 6. The search for ", " runs from
    // the end, which keeps a path that itself contains a comma whole. For "/r/a.pdf" the separator
    // is at 14, and 14 - 6 gives the 8 characters of the path.
    const QString path = call.mid(6, call.lastIndexOf(QLatin1String(", ")) - 6);
    opened << QDir(root).relativeFilePath(path);
  }
  return opened;
}

// Rows fill these fields by position, so a new field belongs at the end: one added in the middle
// would shift the values of existing rows. Fields a row leaves out are empty and check nothing,
// except opened, which is compared in every row.
struct ArgumentCase {
  const char* name;
  QStringList arguments;
  ExitStatus status;
  QStringList opened;         // inputs handed to the engine, relative to the working directory
  QStringList written;        // files that must exist afterwards
  QStringList outContains;    // printed pieces (exact) that must be among the output
  QStringList outPrefixes;    // some printed piece starts with each of these
  QStringList outLacks;       // substrings no printed piece may contain
  QStringList recordedCalls;  // library calls that must have been made, e.g. "SetImageQuality(50)"
  bool exactOut = false;      // outContains is the whole output
};

// GoogleTest finds this by its name and argument type and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const ArgumentCase& c, std::ostream* os) {
  *os << c.name;
}

class CommandArguments : public ::testing::TestWithParam<ArgumentCase> {
 protected:
  // The recorder is reset first, so that calls from an earlier case cannot appear in this one's
  // list.
  void SetUp() override {
    PdfOptimizeRecordingReset();
    m_root = freshFolder(QStringLiteral("arguments"));
    buildTree(m_root);
    // The current directory belongs to the process, so it is remembered here and put back in
    // TearDown(); otherwise later tests would start in this case's folder.
    m_previousCurrent = QDir::currentPath();
    // A relative output folder is relative to the process's current directory.
    QDir::setCurrent(m_root);
  }
  void TearDown() override { QDir::setCurrent(m_previousCurrent); }

  QString m_root;
  QString m_previousCurrent;
};

TEST_P(CommandArguments, GivesInputsOutputsAndMessages) {
  const ArgumentCase& c = GetParam();
  // Working directory and current directory are both the root here. Inputs follow the first and a
  // relative output folder the second, so both land in the same tree and the expected paths can
  // share one base.
  const CapturedRun run = runCommand(c.arguments, m_root, m_root + QStringLiteral("/clt.plist"));
  const QString out = run.outText();

  EXPECT_EQ(run.status, c.status) << out.toStdString();
  // Compares order and repeats too: "a.pdf a.pdf" must open the file twice, and "--subfolders"
  // must give one, sub/three, two.
  EXPECT_EQ(openedInputs(m_root), c.opened) << out.toStdString();
  // Checks that the named files exist; other files that a run may have written are not looked for.
  for (const QString& path : c.written)
    EXPECT_TRUE(QFileInfo::exists(m_root + QLatin1Char('/') + path)) << path.toStdString();
  if (c.exactOut) {
    // Compares the whole list of pieces, so an additional message or another order fails the case.
    // The other branch accepts further pieces, as verbose runs print more than a row names.
    EXPECT_EQ(run.out, c.outContains);
  } else {
    for (const QString& piece : c.outContains)
      EXPECT_TRUE(run.out.contains(piece)) << piece.toStdString() << "\n" << out.toStdString();
  }
  for (const QString& prefix : c.outPrefixes) {
    // For messages that end in text from the system or the property list reader, where only the
    // beginning is fixed.
    const bool found = std::any_of(run.out.cbegin(), run.out.cend(),
                                   [&prefix](const QString& piece) { return piece.startsWith(prefix); });
    EXPECT_TRUE(found) << prefix.toStdString() << "\n" << out.toStdString();
  }
  for (const QString& text : c.outLacks) EXPECT_FALSE(out.contains(text)) << text.toStdString();
  const QString calls = QString::fromUtf8(PdfOptimizeRecordingCalls());
  // The line break ties the match to the end of a recorded call, so the expected text cannot be
  // just the start of a longer line.
  for (const QString& call : c.recordedCalls)
    EXPECT_TRUE(calls.contains(call + QLatin1Char('\n'))) << call.toStdString() << "\n"
                                                          << calls.toStdString();
  // A run that stops at its arguments never reaches the engine.
  if (c.status == ExitStatus::ArgumentError) {
    // Checks that compressInputs() had not yet asked for a compressor, which holds as long as
    // output and profile are read before it does.
    EXPECT_EQ(run.compressorRequests, 0);
  }
}

// Taken from the command itself, so the table checks when the help is printed; its wording is
// checked in the HelpText test.
const QString kHelp = pdvx::Command::helpText();

// Some rows pin down less obvious results. In "ProfileWordIsOneMoreFolder" the word "--profile" is
// searched as a folder that does not exist, yet the run succeeds because "more" holds a PDF. In
// "OutputFollowedByReplace" one argument serves as folder name and as option. "SameFileTwice"
// gives "a 2.pdf" and then "a 3.pdf", since the first result already takes the number 2. In
// "MissingInputFile" a.pdf is not opened either: an input that does not exist keeps the engine
// from opening the rest, unlike a file that fails on opening.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandArguments,
    ::testing::Values(
        ArgumentCase{
            "NoArguments", {}, ExitStatus::ArgumentError, {}, {}, {kNoInput, kHelp}, {}, {}, {}, true},
        ArgumentCase{"OptionBeforeInputs",
                     {"--verbose", "a.pdf"},
                     ExitStatus::ArgumentError,
                     {},
                     {},
                     {kNoInput, kHelp},
                     {},
                     {},
                     {},
                     true},
        ArgumentCase{"HelpAfterInputsAndOptions",
                     {"a.pdf", "--verbose", "--help"},
                     ExitStatus::Success,
                     {},
                     {},
                     {kHelp},
                     {},
                     {},
                     {},
                     true},
        ArgumentCase{"ShortHelp", {"-help"}, ExitStatus::Success, {}, {}, {kHelp}, {}, {}, {}, true},
        ArgumentCase{"Files",
                     {"a.pdf", "b.pdf"},
                     ExitStatus::Success,
                     {"a.pdf", "b.pdf"},
                     {"a 2.pdf", "b 2.pdf"},
                     {},
                     {},
                     {"ERROR"}},
        ArgumentCase{"FileFolderFileTakesTheFirstFile",
                     {"a.pdf", "docs", "b.pdf"},
                     ExitStatus::Success,
                     {"a.pdf"},
                     {"a 2.pdf"}},
        ArgumentCase{"FolderThenFileTakesTheFolder",
                     {"docs", "b.pdf"},
                     ExitStatus::Success,
                     {"docs/one.pdf", "docs/two.pdf"},
                     {"docs/one 2.pdf", "docs/two 2.pdf"}},
        ArgumentCase{"Subfolders",
                     {"docs", "--subfolders"},
                     ExitStatus::Success,
                     {"docs/one.pdf", "docs/sub/three.pdf", "docs/two.pdf"},
                     {"docs/sub/three 2.pdf"}},
        ArgumentCase{"UpperCaseFirstArgumentIsAFolder",
                     {"UP.PDF"},
                     ExitStatus::ArgumentError,
                     {},
                     {},
                     {kNoPdf},
                     {},
                     {},
                     {},
                     true},
        ArgumentCase{
            "UpperCaseInsideAFolderIsFound", {"caps"}, ExitStatus::Success, {"caps/C.PDF"}, {"caps/C 2.pdf"}},
        ArgumentCase{
            "FolderWithoutPdfs", {"empty"}, ExitStatus::ArgumentError, {}, {}, {kNoPdf}, {}, {}, {}, true},
        ArgumentCase{
            "MissingFolder", {"nowhere"}, ExitStatus::ArgumentError, {}, {}, {kNoPdf}, {}, {}, {}, true},
        ArgumentCase{"ProfileWordIsOneMoreFolder",
                     {"more", "--profile", "one.pdvxcp", "--verbose"},
                     ExitStatus::Success,
                     {"more/four.pdf"},
                     {"more/four 2.pdf"},
                     {"You have specified a folder that contains 1 files", "Using profile one.pdvxcp."},
                     {},
                     {},
                     {"SetImageQuality(25)"}},
        ArgumentCase{"OutputFollowedByReplace",
                     {"a.pdf", "--output", "--replace"},
                     ExitStatus::Success,
                     {"a.pdf"},
                     {"--replace/a.pdf"}},
        ArgumentCase{"OutputFilesCountDiffers",
                     {"a.pdf", "b.pdf", "--output", "o1.pdf"},
                     ExitStatus::ArgumentError,
                     {},
                     {},
                     {kCountMismatch},
                     {},
                     {},
                     {},
                     true},
        ArgumentCase{"OutputFiles",
                     {"a.pdf", "b.pdf", "--output", "o1.pdf", "o2.pdf"},
                     ExitStatus::Success,
                     {"a.pdf", "b.pdf"},
                     {"o1.pdf", "o2.pdf"}},
        ArgumentCase{"OutputFolder",
                     {"a.pdf", "b.pdf", "--output", "out/deeper"},
                     ExitStatus::Success,
                     {"a.pdf", "b.pdf"},
                     {"out/deeper/a.pdf", "out/deeper/b.pdf"}},
        ArgumentCase{"OutputFlagLast",
                     {"a.pdf", "--output"},
                     ExitStatus::ArgumentError,
                     {},
                     {},
                     {kOutputLast},
                     {},
                     {},
                     {},
                     true},
        ArgumentCase{"OutputFolderCannotBeMade",
                     {"a.pdf", "--output", "blocker/sub"},
                     ExitStatus::ArgumentError,
                     {},
                     {},
                     {},
                     {"ERROR: Unable to create output directory "}},
        ArgumentCase{"TwoFoldersFormOneList",
                     {"docs", "more", "--verbose"},
                     ExitStatus::Success,
                     {"docs/one.pdf", "docs/two.pdf", "more/four.pdf"},
                     {},
                     {"You have specified a folder that contains 3 files",
                      "Starting compression of file 3 of 3. Please wait."}},
        ArgumentCase{"SameFileTwice",
                     {"a.pdf", "a.pdf"},
                     ExitStatus::Success,
                     {"a.pdf", "a.pdf"},
                     {"a 2.pdf", "a 3.pdf"}},
        ArgumentCase{"ProfileArrayUsesTheFirst",
                     {"a.pdf", "two.pdvxcp", "--verbose"},
                     ExitStatus::Success,
                     {"a.pdf"},
                     {},
                     {"Using profile first profile found in two.pdvxcp."},
                     {},
                     {},
                     {"SetImageQuality(50)"}},
        ArgumentCase{"ProfileEmptyArrayIsTheDefault",
                     {"a.pdf", "empty.pdvxcp", "-verbose"},
                     ExitStatus::Success,
                     {"a.pdf"},
                     {},
                     {"No Profile has been provided, using default profile. Please wait."},
                     {},
                     {"Using profile"},
                     {"SetProfile(1)"}},
        ArgumentCase{"ProfileArrayWithOtherValuesIsTheDefault",
                     {"a.pdf", "mixed.pdvxcp", "--verbose"},
                     ExitStatus::Success,
                     {"a.pdf"},
                     {},
                     {},
                     {},
                     {"Using profile"},
                     {"SetProfile(1)"}},
        ArgumentCase{"ProfileNotVerboseSaysNothing",
                     {"a.pdf", "one.pdvxcp"},
                     ExitStatus::Success,
                     {"a.pdf"},
                     {},
                     {},
                     {},
                     {"Using profile"},
                     {"SetImageQuality(25)"}},
        ArgumentCase{"ProfileCannotBeParsed",
                     {"a.pdf", "broken.pdvxcp"},
                     ExitStatus::ArgumentError,
                     {},
                     {},
                     {},
                     {"ERROR: Failed to read profile at broken.pdvxcp. "}},
        ArgumentCase{"ProfileMissing",
                     {"a.pdf", "missing.pdvxcp"},
                     ExitStatus::ArgumentError,
                     {},
                     {},
                     {},
                     {"ERROR: Failed to read profile at missing.pdvxcp. "}},
        ArgumentCase{"MissingInputFile",
                     {"gone.pdf", "a.pdf"},
                     ExitStatus::CompressionFailed,
                     {},
                     {},
                     {},
                     {kEngineFailure}}),
    testsupport::CaseName());

// Leaves the process's current directory alone, so the relative inputs in these tests are found
// only through the working directory handed to the command.
class CommandRun : public ::testing::Test {
 protected:
  void SetUp() override {
    PdfOptimizeRecordingReset();
    m_root = freshFolder(QStringLiteral("run"));
    ASSERT_TRUE(writeTextPdf(m_root + QStringLiteral("/a.pdf"), 1));
    ASSERT_TRUE(writeTextPdf(m_root + QStringLiteral("/b.pdf"), 1));
  }
  CapturedRun run(const QStringList& arguments) {
    return runCommand(arguments, m_root, m_root + QStringLiteral("/clt.plist"));
  }
  QString m_root;
};

TEST_F(CommandRun, FailedCompressionGivesStatusOneAndTheOtherFilesGoOn) {
  // The forced text contains "permission", the word the command looks for before it prints its
  // hint about access.
  PdfOptimizeRecordingFailOpen("/a.pdf", "cannot open: no permission to read");
  const CapturedRun result = run({"a.pdf", "b.pdf"});
  EXPECT_EQ(result.status, ExitStatus::CompressionFailed);
  // Looks for the complete piece, description included, and keeps its index because the hint must
  // be the very next piece.
  const qsizetype failure =
      result.out.indexOf(kEngineFailure + QStringLiteral("cannot open: no permission to read"));
  ASSERT_GE(failure, 0) << result.outText().toStdString();
  // Stops the test before at() would read past the end when no hint was printed.
  ASSERT_LT(failure + 1, result.out.size());
  EXPECT_EQ(result.out.at(failure + 1),
            QStringLiteral("Did you grant access in the preferences of the main app?"));
  EXPECT_FALSE(QFileInfo::exists(m_root + QStringLiteral("/a 2.pdf")));
  // The failure of a.pdf must not end the batch; the status stays at failure although this later
  // file succeeds.
  EXPECT_TRUE(QFileInfo::exists(m_root + QStringLiteral("/b 2.pdf")));
}

TEST_F(CommandRun, FailureWithoutPermissionInItsTextGivesNoHint) {
  // This time the save is made to fail, with a text that lacks the word "permission", so the error
  // must appear alone.
  PdfOptimizeRecordingFailSave("", "the file is damaged");
  const CapturedRun result = run({"a.pdf"});
  EXPECT_EQ(result.status, ExitStatus::CompressionFailed);
  EXPECT_TRUE(result.out.contains(kEngineFailure + QStringLiteral("the file is damaged")))
      << result.outText().toStdString();
  EXPECT_FALSE(result.outText().contains(QLatin1String("Did you grant access")));
}

TEST_F(CommandRun, ResultNotSmallerIsHandledAndLeftAlone) {
  // A ratio of 1.0 is the edge: an equal size counts as not smaller, just like the doubled one.
  // Neither is an error, so the status is still success and no "a 2.pdf" appears.
  for (double ratio : {1.0, 2.0}) {
    PdfOptimizeRecordingReset();
    PdfOptimizeRecordingSetOutputRatio(ratio);
    const CapturedRun result = run({"a.pdf", "--verbose"});
    EXPECT_EQ(result.status, ExitStatus::Success) << ratio;
    EXPECT_FALSE(QFileInfo::exists(m_root + QStringLiteral("/a 2.pdf"))) << ratio;
  }
}

TEST_F(CommandRun, ReplaceMovesTheExistingFileToTheTrash) {
  // Measured before the run, because afterwards the same path holds the compressed file.
  const qint64 originalSize = QFileInfo(m_root + QStringLiteral("/a.pdf")).size();
  const CapturedRun result = run({"a.pdf", "--replace"});
  ASSERT_EQ(result.status, ExitStatus::Success) << result.outText().toStdString();
  // Without "--output" the destination is the input's own path, so "--replace" puts the smaller
  // result there and no numbered copy is made.
  EXPECT_LT(QFileInfo(m_root + QStringLiteral("/a.pdf")).size(), originalSize);
  EXPECT_FALSE(QFileInfo::exists(m_root + QStringLiteral("/a 2.pdf")));
  // Files in the Trash lie in Trash/files under the user's data folder, which XDG_DATA_HOME names.
  const QString trashFiles = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files");
  // The pattern leaves room for a changed name, as a trashed file may be given one when its own is
  // taken.
  const QStringList trashed = QDir(trashFiles).entryList({QStringLiteral("a*.pdf")}, QDir::Files);
  ASSERT_FALSE(trashed.isEmpty());
  // The size shows that the original went to the Trash and not the compressed result.
  EXPECT_EQ(QFileInfo(trashFiles + QLatin1Char('/') + trashed.first()).size(), originalSize);
}

TEST_F(CommandRun, AbsolutePathsIgnoreTheWorkingDirectory) {
  // With "/" as working directory a relative "a.pdf" would mean "/a.pdf", so the run can only
  // succeed if the absolute path is used as it stands.
  const CapturedRun result = runCommand({m_root + QStringLiteral("/a.pdf")}, QStringLiteral("/"),
                                        m_root + QStringLiteral("/clt.plist"));
  EXPECT_EQ(result.status, ExitStatus::Success);
  EXPECT_TRUE(QFileInfo::exists(m_root + QStringLiteral("/a 2.pdf")));
}

TEST_F(CommandRun, AFolderThatCannotBeListedIsLoggedAsAFileUrl) {
  // Both folders are missing, and two log lines are expected: the first failure must not keep the
  // second folder from being tried. The user sees only the message that no PDF was found; the
  // reasons go to the log.
  const CapturedRun result = run({"nowhere", "also missing"});
  EXPECT_EQ(result.status, ExitStatus::ArgumentError);
  ASSERT_EQ(result.log.size(), 2) << result.log.join('\n').toStdString();
  EXPECT_TRUE(result.log.at(0).startsWith(QStringLiteral("ERROR #khz45Iq39- file://") + m_root +
                                          QStringLiteral("/nowhere - ")))
      << result.log.at(0).toStdString();
  // The space in the name must be written as %20, as in any file URL.
  EXPECT_TRUE(result.log.at(1).contains(QLatin1String("also%20missing - ")))
      << result.log.at(1).toStdString();
}

TEST(HelpText, ThirteenLinesEachAfterAnEmptyLineAndOneAtTheEnd) {
  const QString printed = pdvx::Command::helpText() + QLatin1Char('\n');  // the sink ends the piece
  const QStringList lines = printed.split(QLatin1Char('\n'));
  // "", L1, "", L2, ..., "", L13, "", and the empty rest after the final line break.
  ASSERT_EQ(lines.size(), 13 * 2 + 2);
  // Pieces at even indexes are the empty lines and those at odd indexes the text, so help line n
  // is at 2n - 1: the eighth, about "--profile", is at 15 and the last at 25.
  for (int i = 0; i < 13; ++i) {
    EXPECT_TRUE(lines.at(2 * i).isEmpty()) << i;
    EXPECT_FALSE(lines.at(2 * i + 1).isEmpty()) << i;
  }
  // The empty line after the last text, made by the sink's line break; index 27 is only the rest
  // behind it.
  EXPECT_TRUE(lines.at(26).isEmpty());
  EXPECT_EQ(lines.at(1), QStringLiteral("How to use PDF Vindorax's command line interface?"));
  EXPECT_EQ(lines.at(3), QStringLiteral("pdvx [paths to original files or a folder of files] [options]"));
  EXPECT_EQ(lines.at(15), QStringLiteral("--profile [path to .pdvxcp file]"));
  EXPECT_TRUE(lines.at(13).endsWith(
      QLatin1String("The original file is not being deleted, but moved to the Trash.")));
  EXPECT_TRUE(lines.at(17).contains(QLatin1String("pvdvx will choose the first profile it finds.")));
  EXPECT_EQ(lines.at(25),
            QStringLiteral("Makes the compression more verbose/talkative. Mostly useful for debugging."));
}

}  // namespace
