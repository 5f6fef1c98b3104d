// Runs of the workflow action: its input, its parameters, one end, the Trash and "aa.plist".
#include "ActionTestSupport.h"

#include <action/DescriptorList.h>
#include <action/PDF_Vindorax_Action.h>

#include <platform/StatisticsFile.h>

#include <PdfOptimizeRecording.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <thread>
#include <vector>

using action::Descriptor;
using action::DescriptorList;
using action::PDF_Vindorax_Action;
using platform::StatisticsFile;

namespace actiontest {
namespace {

// The base folder is empty because the tests hand over absolute paths.
QVariant listOf(const QStringList& paths) {
  return QVariant::fromValue(DescriptorList::ofPaths(paths, QString()));
}

// Reads the totals afresh from the action's store on each call, so two calls around a run show
// what the run added.
platform::StatisticsTotals actionTotals() {
  return StatisticsFile(StatisticsFile::Store::WorkflowAction).read();
}

// Records what the engine was asked, and answers each input from a thread of its own: "bad"
// inputs fail, the others are written into the output folder (or beside the input).
struct FakeEngine {
  // Guards the three lists of what was asked, which compressor() fills.
  QMutex mutex;
  QStringList inputs;
  QList<QString> folders;
  QList<engine::ProfileDictionary> profiles;
  std::vector<std::thread> threads;

  // The function returned keeps a pointer to this object, so the fake has to outlive its use by
  // the action. The tests declare it first, and the action is destroyed before it.
  engine::ProfileRun::BatchCompress compressor() {
    return [this](const QStringList& in, const QString& folder, const QStringList&,
                  const engine::ProfileDictionary& profile, engine::ExistingDestination, engine::ReplacedFile,
                  engine::Execution, engine::Verbosity, engine::PDFCompressor::Progress progress,
                  engine::PDFCompressor::BatchCompletion completion) {
      {
        QMutexLocker lock(&mutex);
        inputs += in;
        folders.append(folder);
        profiles.append(profile);
      }
      // A call is answered for its first path alone, although all its paths are recorded.
      const QString input = in.value(0);
      // Without a folder "/in/a.pdf" is answered with "/in/a.pdf.out", and with one by the same
      // file name inside it. Only the path is reported; nothing is written to disk.
      const QString destination = folder.isEmpty() ? input + QStringLiteral(".out")
                                                   : QDir(folder).filePath(QFileInfo(input).fileName());
      // The thread works on copies and does not touch the fake, so it needs no lock. Its answer
      // reaches the action from a foreign thread, and the action has to bring it back in order.
      threads.emplace_back([input, destination, progress, completion] {
        if (input.contains(QLatin1String("bad")))
          return completion({}, engine::EngineError{QString(), 401, QStringLiteral("broken ") + input});
        progress(1.0, 1000, 400);
        completion({destination}, std::nullopt);
      });
    };
  }
  // Has to run before the fake is destroyed whenever the engine was called, because destroying a
  // std::thread that was not joined ends the whole process.
  void join() {
    for (std::thread& thread : threads) thread.join();
    threads.clear();
  }
};

class ActionRun : public ActionTest {};

// Two messages are told apart: input that is no descriptor list at all, and a list in which no
// item is a file. The same action takes all the cases in turn, so it also has to be ready for
// another run after such an end.
TEST_F(ActionRun, InputWithoutFilesEndsAtOnceWithoutTheEngine) {
  FakeEngine fake;
  PDF_Vindorax_Action action(PDF_Vindorax_Action::bundleDefinition(), fake.compressor());
  DescriptorList noFiles;
  noFiles.append(Descriptor::withText(QStringLiteral("some text")));
  const struct {
    QVariant input;
    const char* error;
  } cases[] = {
      {QVariant(), "Invalid or no input files have been provided."},
      {QVariant(QStringLiteral("/in/a.pdf")), "Invalid or no input files have been provided."},
      {QVariant::fromValue(DescriptorList()), "No input files have been provided."},
      {QVariant::fromValue(noFiles), "No input files have been provided."},
  };
  for (const auto& c : cases) {
    const RunEnd end = run(action, c.input);
    EXPECT_EQ(end.ends, 1);
    EXPECT_EQ(end.error, QLatin1String(c.error));
    EXPECT_TRUE(end.output.isEmpty());
  }
  EXPECT_TRUE(fake.inputs.isEmpty());
}

// The names are out of alphabetical order on purpose, so that sorting them would be noticed. The
// text item between the files is left out without ending the run.
TEST_F(ActionRun, ItemsGoToTheEngineInOrderWithTheParametersAsProfile) {
  FakeEngine fake;
  PDF_Vindorax_Action action(PDF_Vindorax_Action::bundleDefinition(), fake.compressor());
  DescriptorList list = DescriptorList::ofPaths({makeInput("in/c.pdf"), makeInput("in/a.pdf")}, QString());
  list.append(Descriptor::withText(QStringLiteral("skipped")));
  list.append(Descriptor::withFileURL(QUrl::fromLocalFile(makeInput("in/b.pdf"))));
  const RunEnd end = run(action, QVariant::fromValue(list));
  fake.join();
  EXPECT_EQ(end.ends, 1);
  EXPECT_TRUE(end.error.isEmpty());
  EXPECT_EQ(fake.inputs, (QStringList{path("in/c.pdf"), path("in/a.pdf"), path("in/b.pdf")}));
  EXPECT_EQ(end.output.size(), 3);
  EXPECT_EQ(fake.profiles.first(), action.parameters()) << "the whole parameters dictionary is the profile";
  EXPECT_EQ(fake.folders.first(), QString()) << "the defaults save at the input's location";
}

// An empty folder tells the engine to write beside the input. That is expected when saving there
// is on, and also when it is off but "outputPath" is missing or is the number 42 instead of text.
// Only the last case passes a folder on.
TEST_F(ActionRun, OutputFolderIsReadOnlyWhenNotSavingAtTheInputAndMadeWhenMissing) {
  struct Case {
    bool atInput;
    QVariant outputPath;
    QString expectedFolder;
  };
  const QString missing = path("made/on/demand");
  for (const Case& c : {Case{true, path("ignored"), QString()}, Case{false, QVariant(), QString()},
                        Case{false, QVariant(42), QString()}, Case{false, missing, missing}}) {
    FakeEngine fake;
    PDF_Vindorax_Action action(PDF_Vindorax_Action::bundleDefinition(), fake.compressor());
    QVariantMap parameters = action.parameters();
    parameters.insert(QStringLiteral("saveOutputAtInputLocation"), c.atInput);
    // An invalid value in the table stands for the key being absent, which is not the same as
    // holding an empty value.
    if (c.outputPath.isValid())
      parameters.insert(QStringLiteral("outputPath"), c.outputPath);
    else
      parameters.remove(QStringLiteral("outputPath"));
    action.setParameters(parameters);
    const RunEnd end = run(action, listOf({makeInput("in/a.pdf")}));
    fake.join();
    EXPECT_EQ(end.ends, 1);
    // An ASSERT, because first() on an empty list must not be reached.
    ASSERT_EQ(fake.folders.size(), 1);
    EXPECT_EQ(fake.folders.first(), c.expectedFolder);
  }
  // The fake engine makes no folders, so this one was made by the action.
  EXPECT_TRUE(QFileInfo(missing).isDir());
}

TEST_F(ActionRun, SeveralFailuresEndTheRunOnceWithEveryFailureAndTheWrittenPaths) {
  // The four answers come from four threads in an order that changes from round to round.
  // Repeating the run makes it likely that a second end, or paths in order of arrival instead of
  // order of input, would show.
  for (int round = 0; round < 20; ++round) {
    FakeEngine fake;
    PDF_Vindorax_Action action(PDF_Vindorax_Action::bundleDefinition(), fake.compressor());
    const RunEnd end = run(action, listOf({makeInput("in/a.pdf"), makeInput("in/bad1.pdf"),
                                           makeInput("in/bad2.pdf"), makeInput("in/b.pdf")}));
    fake.join();
    QCoreApplication::processEvents();
    ASSERT_EQ(end.ends, 1) << "round " << round;
    // The two good files are still reported although the run ends with an error, and they stand in
    // the order of the input.
    EXPECT_EQ(end.output, (QStringList{path("in/a.pdf.out"), path("in/b.pdf.out")}));
    EXPECT_TRUE(end.error.startsWith(QLatin1String("2 files could not be compressed:")))
        << qPrintable(end.error);
    EXPECT_TRUE(end.error.contains(QStringLiteral("broken ") + path("in/bad2.pdf")));
  }
}

// The original may give way only once it is in the Trash. When that move fails, the run has to
// report it, list no written path and leave the file as it was.
TEST_F(ActionRun, ReplacingKeepsAnOriginalTheTrashRefusesAndSaysSo) {
  const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
  QDir(trash).removeRecursively();
  QDir().mkpath(qEnvironmentVariable("XDG_DATA_HOME"));
  writeInput(trash, 3);  // a file where the Trash folder belongs: every move to the Trash fails
  PDF_Vindorax_Action action(PDF_Vindorax_Action::bundleDefinition(), batchCompressor());
  QVariantMap parameters = action.parameters();
  parameters.insert(QStringLiteral("replaceExistingFiles"), true);
  action.setParameters(parameters);
  const QString original = makeInput("in/report.pdf", 1000);
  const RunEnd end = run(action, listOf({original}));
  // Removed again so that the blocked Trash does not make later tests fail.
  QFile::remove(trash);
  EXPECT_EQ(end.ends, 1);
  EXPECT_TRUE(end.output.isEmpty());
  EXPECT_TRUE(end.error.contains(QLatin1String("could not be moved to the Trash"))) << qPrintable(end.error);
  EXPECT_EQ(QFileInfo(original).size(), 1000) << "the original stays, never deleted";
}

// Two runs of one action, the first with a result of half the size and the second with one of
// twice the size. Only the first may replace its original.
TEST_F(ActionRun, ReplacingTrashesSmallerOnesLeavesTheOthersAndCountsBoth) {
  PDF_Vindorax_Action action(PDF_Vindorax_Action::bundleDefinition(), batchCompressor());
  QVariantMap parameters = action.parameters();
  parameters.insert(QStringLiteral("replaceExistingFiles"), true);
  action.setParameters(parameters);
  // Totals add up across runs, so the test compares differences and not absolute numbers.
  const platform::StatisticsTotals before = actionTotals();
  const QString smaller = makeInput("in/smaller.pdf", 1000);
  RunEnd end = run(action, listOf({smaller}));
  // The result takes the original's own path, and the original's 1000 bytes go to the Trash.
  EXPECT_EQ(end.output, QStringList{smaller});
  EXPECT_EQ(QFileInfo(smaller).size(), 500);
  EXPECT_TRUE(
      QFileInfo::exists(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files/smaller.pdf")));

  // From here on 1000 bytes become 2000. Such a result is dropped without an error: the original
  // stays and no path is reported.
  PdfOptimizeRecordingSetOutputRatio(2.0);
  const QString larger = makeInput("in/larger.pdf", 1000);
  end = run(action, listOf({larger}));
  EXPECT_TRUE(end.error.isEmpty());
  EXPECT_TRUE(end.output.isEmpty());
  EXPECT_EQ(QFileInfo(larger).size(), 1000);
  const platform::StatisticsTotals after = actionTotals();
  // Two originals of 1000 bytes make 2000, and the results of 500 and 2000 bytes make 2500. The
  // larger result counts although it was not kept.
  EXPECT_EQ(after.originalSize - before.originalSize, 2000) << "every reported pair is counted";
  EXPECT_EQ(after.compressedSize - before.compressedSize, 2500) << "also a result that was larger";
}

// The statistics file is removed first, so the totals have to start from nothing. The fraction is
// cut off and not rounded: 1234.9 counts as 1234, where rounding would give 1235.
TEST_F(ActionRun, StatisticsDropFractionsAndStartWithTheFirstPair) {
  QFile::remove(StatisticsFile::pathOf(StatisticsFile::Store::WorkflowAction));
  PDF_Vindorax_Action::addToStatisticsFile(1234.9, 1000.2);
  const platform::StatisticsTotals totals = actionTotals();
  EXPECT_EQ(totals.originalSize, 1234);
  EXPECT_EQ(totals.compressedSize, 1000);
}

// The reset follows the keys the parameters hold at that moment. "imageQuality" goes back to its
// default, "stripMetadata" has no default and is dropped, and "postfix", removed beforehand, is
// not brought back.
TEST_F(ActionRun, ResetRestoresTheDefaultsAndDropsWhatTheyLack) {
  PDF_Vindorax_Action action;
  int resets = 0;
  QObject::connect(&action, &action::BundleAction::parametersReset, [&resets] { ++resets; });
  QVariantMap parameters = action.parameters();
  parameters.insert(QStringLiteral("imageQuality"), 0.2);
  parameters.insert(QStringLiteral("stripMetadata"), true);
  parameters.remove(QStringLiteral("postfix"));
  action.setParameters(parameters);
  action.resetToDefaultParameters();
  const QVariantMap defaults = action.defaultParameters();
  EXPECT_DOUBLE_EQ(action.parameters().value(QStringLiteral("imageQuality")).toDouble(),
                   defaults.value(QStringLiteral("imageQuality")).toDouble());
  EXPECT_FALSE(action.parameters().contains(QStringLiteral("stripMetadata")));
  EXPECT_FALSE(action.parameters().contains(QStringLiteral("postfix")))
      << "keys only the defaults hold stay out";
  // The signal comes once for the whole reset, not once for each key.
  EXPECT_EQ(resets, 1);
}

}  // namespace
}  // namespace actiontest
