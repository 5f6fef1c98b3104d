// The variants' state machine against the engine over the recording library: results, errors,
// protection, stopping, removal and the next-profile rule, with the notifications in order.
#include "DocumentTestSupport.h"
#include "ModelTestSupport.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/profiles/CompressionProfile.h>
#include <model/settings/Settings.h>

#include <PdfOptimizeRecording.h>

#include <gtest/gtest.h>

#include <CaseName.h>

#include <QFile>
#include <QFileInfo>

using model::CompressedPDFFile;
using model::CompressionState;
using model::OriginalPDFFile;

namespace {

using S = CompressionState;
// Runs a table of cases through one parameterised test. Each case prepares the recording library
// and the settings, writes a PDF with or without protection and adds it as an original, whose
// selected variant then starts by itself. Some cases stop or remove it while the library is
// saving. Once all work has settled, the test compares the notifications in order, the log, the
// compression count, the final state of the three variants and the selected profile.
constexpr S waiting = S::waitingForCompressionToBegin;

enum class Action { none, stopWhileCompressing, removeWhileCompressing };

// One row of the table: the first fields prepare the run, the later ones hold what is expected at
// its end. The defaults describe an undisturbed run with an output of 0.4 times the original's
// size, so a row names only what differs from that.
struct MachineCase {
  const char* name;
  double outputRatio = 0.4;
  bool failSave = false;
  doctest::Protection protection = doctest::Protection::none;
  int profilesToTry = 0;
  Action action = Action::none;
  std::vector<S> states;  // Medium, Strong, Light; empty when the original was removed
  // Compared as a whole list, so an extra, missing or misplaced notification fails the case.
  QStringList events;
  // Each text only has to occur somewhere in the log; other output does not matter.
  QStringList logLines;
  int compressions = 0;  // compressionsSinceLastNotification at the end
  const char* selected = "Medium";
};

// GoogleTest finds this overload through the namespace of MachineCase and prints the name for a
// failed case; without it the raw bytes of the row would be shown.
void PrintTo(const MachineCase& c, std::ostream* os) {
  *os << c.name;
}

// A result counts only when it is smaller than the original, so a ratio of exactly 1.0 already
// fails. Success is announced while the state is still compressing; the change to successful
// follows. Protected files never pass through compressing and add nothing to the count. With ratio
// 1.5 and five profiles to try, Medium, Strong and Light fail in turn, and the end of the list
// stops the search at a count of 3.
const MachineCase kCases[] = {
    {.name = "smaller result is successful",
     .states = {S::successful, waiting, waiting},
     .events = {"state:Medium:compressing", "started:Medium:compressing", "success:Medium:compressing",
                "state:Medium:successful"},
     .compressions = 1},
    {.name = "larger result failed",
     .outputRatio = 1.5,
     .states = {S::failed, waiting, waiting},
     .events = {"state:Medium:compressing", "started:Medium:compressing", "state:Medium:failed"},
     .compressions = 1},
    {.name = "result as large as the original failed",
     .outputRatio = 1.0,
     .states = {S::failed, waiting, waiting},
     .events = {"state:Medium:compressing", "started:Medium:compressing", "state:Medium:failed"},
     .compressions = 1},
    {.name = "engine error failed",
     .failSave = true,
     .states = {S::failed, waiting, waiting},
     .events = {"state:Medium:compressing", "started:Medium:compressing", "state:Medium:failed"},
     .compressions = 1},
    {.name = "printing forbidden is password protected",
     .protection = doctest::Protection::ownerRestrictsPrinting,
     .states = {S::passwordProtected, S::passwordProtected, S::passwordProtected},
     .events = {"state:Medium:passwordProtected", "state:Strong:passwordProtected",
                "state:Light:passwordProtected"}},
    {.name = "open password is password protected",
     .protection = doctest::Protection::userPassword,
     .states = {S::passwordProtected, S::passwordProtected, S::passwordProtected},
     .events = {"state:Medium:passwordProtected", "state:Strong:passwordProtected",
                "state:Light:passwordProtected"}},
    {.name = "stop during compression ignores the late result",
     .action = Action::stopWhileCompressing,
     .states = {waiting, waiting, waiting},
     .events = {"state:Medium:compressing", "started:Medium:compressing",
                "state:Medium:waitingForCompressionToBegin"},
     .logLines = {"Already compressing. Stop and recompress.", "Cancel old compression"}},
    {.name = "removal during compression drops the late result",
     .action = Action::removeWhileCompressing,
     .events = {"state:Medium:compressing", "started:Medium:compressing"},
     .logLines = {"Cancel old compression"}},
    {.name = "setting 0 tries no further profile",
     .outputRatio = 1.5,
     .profilesToTry = 0,
     .states = {S::failed, waiting, waiting},
     .events = {"state:Medium:compressing", "started:Medium:compressing", "state:Medium:failed"},
     .compressions = 1},
    {.name = "setting 1 tries the next profile once",
     .outputRatio = 1.5,
     .profilesToTry = 1,
     .states = {S::failed, S::failed, waiting},
     .events = {"state:Medium:compressing", "started:Medium:compressing", "state:Medium:failed",
                "state:Strong:compressing", "started:Strong:compressing", "state:Strong:failed"},
     .logLines = {"Compression Failed, try next profile from list"},
     .compressions = 2,
     .selected = "Strong"},
    {.name = "the last profile has no next one",
     .outputRatio = 1.5,
     .profilesToTry = 5,
     .states = {S::failed, S::failed, S::failed},
     .events = {"state:Medium:compressing", "started:Medium:compressing", "state:Medium:failed",
                "state:Strong:compressing", "started:Strong:compressing", "state:Strong:failed",
                "state:Light:compressing", "started:Light:compressing", "state:Light:failed"},
     .logLines = {"No more profiles available"},
     .compressions = 3,
     .selected = "Light"},
};

class StateMachine : public testing::TestWithParam<MachineCase> {};

TEST_P(StateMachine, walksTheCase) {
  const MachineCase& c = GetParam();
  doctest::Harness harness;
  // The settings and the library's behaviour are set before the original is added, because the
  // selected variant starts compressing without a further call and would otherwise run with the
  // old values.
  model::Settings().setNumberOfProfilesToTryAfterFailedCompression(c.profilesToTry);
  PdfOptimizeRecordingSetOutputRatio(c.outputRatio);
  if (c.failSave) PdfOptimizeRecordingFailSave("", "the library refused");
  // Keeps the save running long enough for the stop or removal below to fall inside it.
  if (c.action != Action::none) PdfOptimizeRecordingSetSaveDelay(300);
  const QString source =
      harness.writePdf(QStringLiteral("in/report.pdf"), {.pages = 2, .protection = c.protection});

  // Log and notifications are recorded from before the original is added, since the first events
  // can come while addOriginal() is still waiting for the working copy.
  modeltest::LogCapture log;
  doctest::NotificationRecorder recorder;
  std::unique_ptr<OriginalPDFFile> original = harness.addOriginal(source);
  ASSERT_TRUE(original->hasFinishedCopyingFileToTempURLInBackground());

  QString runningOutput;
  if (c.action != Action::none) {
    CompressedPDFFile* variant = original->selectedCompressedFile();
    ASSERT_NE(variant, nullptr);
    ASSERT_EQ(variant->state(), S::compressing);
    // Remembered now, because stop() gives the variant another file name and removal destroys the
    // variant.
    runningOutput = variant->tmpFilePath();
    // Act while the library is writing the output.
    ASSERT_TRUE(harness.settle(
        [] { return std::string(PdfOptimizeRecordingCalls()).find("SaveAsA(") != std::string::npos; }));
    if (c.action == Action::stopWhileCompressing) {
      variant->stop();
      EXPECT_NE(variant->tmpFilePath(), runningOutput);  // a new working-file name
    } else {
      // Marked as deleted and then destroyed with the job still running, so that the result
      // arrives when there is no variant left to take it.
      original->setHasBeenDeleted(true);
      original.reset();
    }
  }
  // The late result has to come in before the checks; without this wait they could pass merely
  // because it had not arrived yet.
  ASSERT_TRUE(harness.settleAll());
  const QString logText = log.text();

  EXPECT_EQ(recorder.texts(), c.events);
  for (const QString& line : c.logLines) {
    EXPECT_TRUE(logText.contains(line)) << line.toStdString();
  }
  // A compression that was stopped or removed is taken back from the count, so those cases expect
  // 0.
  EXPECT_EQ(model::compressionsSinceLastNotification(), c.compressions);
  if (!runningOutput.isEmpty()) {
    EXPECT_FALSE(QFileInfo::exists(runningOutput)) << "late output left behind";
  }

  // An empty list stands for the removal case. The original is null there, and the checks below
  // would dereference it.
  if (c.states.empty()) {
    EXPECT_EQ(original, nullptr);
    return;
  }
  EXPECT_EQ(doctest::states(*original), c.states);
  EXPECT_EQ(doctest::profileTitle(original->selectedCompressedFile()), QString::fromLatin1(c.selected));
  EXPECT_FALSE(original->isCompressing());
  // The original counts one attempt for each variant that failed, so its counter has to equal the
  // failed states of the row, for example 3 when the whole list was tried.
  const qint64 failures = std::count(c.states.begin(), c.states.end(), S::failed);
  EXPECT_EQ(original->numberOfCompressenAttemptsWithDefaultProfile(), failures);
  for (CompressedPDFFile* variant : original->compressedFiles()) EXPECT_FALSE(variant->isCompressing());
}

INSTANTIATE_TEST_SUITE_P(Cases, StateMachine, testing::ValuesIn(kCases), testsupport::CaseName());

}  // namespace
