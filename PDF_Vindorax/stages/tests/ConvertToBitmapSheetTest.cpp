// The convert-to-bitmap sheet over a stand-in engine and the scripted save panel: the settings it
// reads, cancel, replacing with and without the Trash, a result that is not smaller, closing while
// it works, a failed save, the closing notification; and once over the real engine.
#include "PageFixtures.h"
#include "UiTestSupport.h"

#include "stages/ConvertToBitmapViewController.h"
#include "widgets/Animations.h"

#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/settings/Settings.h>
#include <model/tools/BitmapConversionJob.h>

#include <engine/DocumentFacts.h>

#include <platform/AppPaths.h>
#include <platform/NotificationCenter.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {

using Sheet = stages::ConvertToBitmapViewController;
using State = stages::ConvertToBitmapViewController::State;

// A missing file and an empty one both give an empty array, so a test that must tell them apart
// also asks QFile::exists.
QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Empties an existing file first; true only when every byte was taken.
bool write(const QString& path, const QByteArray& data) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Stands in for the engine: the rendering writes "bitmap", the compression "compressed" (or
// reports a result that is not smaller, or an error); either can be held until the test lets go.
class FakeEngine : public model::BitmapConversionEngine {
 public:
  // Two of these complete without an output file: notSmaller with no error, error with one.
  enum class Outcome { smaller, notSmaller, error };

  // Records the call, waits while held, then fails or writes the intermediate. It runs beside the
  // test's thread, which is why the wait may block here and has to watch stopRequested itself.
  platform::Result<> convertToBitmap(const QString& input, const QString&, int resolution,
                                     const QString& output, std::function<bool()> stopRequested) override {
    {
      // The lock covers only the recording and is released before the wait, which can last as long
      // as the test likes.
      std::lock_guard lock(mutex);
      resolutions.push_back(resolution);
      inputs.push_back(input);
    }
    while (holdConversion && !stopRequested()) QThread::msleep(2);
    // Asked again after the wait, so a stop wins over both the scripted failure and the writing.
    if (stopRequested()) return platform::Result<>::failure(QStringLiteral("stopped"));
    if (failConversion) return platform::Result<>::failure(QStringLiteral("cannot render"));
    return write(output, "bitmap") ? platform::Result<>::success()
                                   : platform::Result<>::failure(QStringLiteral("cannot write"));
  }

  // Records the request and either finishes within the call or leaves the finishing in held. In
  // the second case the completion runs when the test calls held, which may be after the sheet has
  // closed.
  void compress(const QString& input, const QString& output, const engine::ProfileDictionary& profile,
                CompressionCompletion completion) override {
    profiles.push_back(profile);
    compressedInputs.push_back(input);
    if (holdCompression) {
      held = [this, output, completion] { finish(output, completion); };
      return;
    }
    finish(output, completion);
  }

  // Reads the outcome when it finishes, not when the compression was asked for, so a held
  // compression follows the value set last.
  void finish(const QString& output, const CompressionCompletion& completion) {
    switch (outcome) {
      case Outcome::smaller:
        write(output, "compressed");
        completion({output}, std::nullopt);
        break;
      case Outcome::notSmaller:
        completion({}, std::nullopt);
        break;
      case Outcome::error:
        completion({}, engine::EngineError::libraryFailure(QStringLiteral("library said no")));
        break;
    }
  }

  std::mutex mutex;
  std::vector<int> resolutions;
  std::vector<QString> inputs;
  std::vector<engine::ProfileDictionary> profiles;
  std::vector<QString> compressedInputs;
  // Atomic because the test changes it while the rendering polls it. The other switches are set
  // before the work that reads them starts.
  std::atomic<bool> holdConversion{false};
  bool failConversion = false;
  bool holdCompression = false;
  std::function<void()> held;
  Outcome outcome = Outcome::smaller;
};

class SheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    widgets::setAnimationsEnabled(false);
    // Keeps the added file from being compressed on its own, so that the sheet's conversion is the
    // only work in these tests.
    model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(false);
    h.app().filesArrayController()->addFiles({QUrl::fromLocalFile(h.writePdf(QStringLiteral("scan.pdf")))});
    ASSERT_TRUE(h.settleFiles());
    original = h.app().filesArrayController()->fileAt(0);
    ASSERT_TRUE(original);
    h.app().filesArrayController()->setSelectedObjects({original});
    // The sheet shares the engine with the test, which scripts it and reads its records. Panels
    // and alerts go to the harness prompter.
    sheet = std::make_unique<Sheet>(h.app().filesArrayController(), &h.prompter(), fake);
  }
  void TearDown() override {
    // The sheet goes first, while the controller and the prompter it was given still exist and
    // animations are still off.
    sheet.reset();
    widgets::setAnimationsEnabled(true);
  }
  bool settleState(State state) {
    return h.settle([&] { return sheet->state() == state; });
  }
  // Files of conversions left in the temporary folder.
  QStringList leftovers() const {
    // Also finds a finished result that waits to be saved, so one file is expected after a
    // cancelled or failed save and none after a success.
    return QDir(platform::AppPaths::temporaryDir()).entryList({QStringLiteral("*bitmap*")}, QDir::Files);
  }
  QString destination(const QString& name) const { return h.path(name); }

  uitest::AppHarness h;
  std::shared_ptr<FakeEngine> fake = std::make_shared<FakeEngine>();
  std::unique_ptr<Sheet> sheet;
  model::OriginalPDFFile* original = nullptr;
};

TEST_F(SheetTest, ConvertsWithTheSettingsReadAtConvertTimeAndSaves) {
  sheet->present();
  EXPECT_EQ(sheet->state(), State::ready);
  EXPECT_EQ(sheet->imageResolutionComboBox()->currentText(), QStringLiteral("300"));
  // The controls change the settings that the conversion reads.
  sheet->imageQualitySlider()->setValue(12);  // 60 %
  sheet->imageResolutionComboBox()->setEditText(QStringLiteral("150"));
  EXPECT_DOUBLE_EQ(model::Settings().ConvertToBitmapImageQuality(), 0.6);
  EXPECT_EQ(model::Settings().ConvertToBitmapImageResolution(), 150);

  // The answer must be in place before the click, as the sheet asks for it on its own once the
  // result is there.
  h.prompter().nextSavePanel = QUrl::fromLocalFile(destination(QStringLiteral("out.pdf")));
  sheet->convertButton()->click();
  // Checked right after the click: the controls lock at once, before any work has come back.
  EXPECT_FALSE(sheet->convertButton()->isEnabled());
  EXPECT_FALSE(sheet->imageQualitySlider()->isEnabled());
  ASSERT_TRUE(settleState(State::closed));
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(contents(destination(QStringLiteral("out.pdf"))), QByteArray("compressed"));
  ASSERT_EQ(fake->resolutions.size(), 1u);
  EXPECT_EQ(fake->resolutions[0], 150);
  // The rendering reads the document's working copy, not the path the user added.
  EXPECT_EQ(fake->inputs[0], original->tmpFilePath());
  // The quality passes through a float on its way. 0.6f widened to double is not the same number
  // as 0.6, so the expected value takes the same route to compare equal.
  EXPECT_EQ(fake->profiles[0], (engine::ProfileDictionary{
                                   {QStringLiteral("imageQuality"), double(0.6f)},
                                   {QStringLiteral("imageResolution"), 150},
                                   {QStringLiteral("customProducer"), QStringLiteral("PDF Vindorax 4")}}));
  // The intermediate had a name of its own in the private folder, and nothing of it is left.
  EXPECT_TRUE(fake->compressedInputs[0].startsWith(platform::AppPaths::temporaryDir()));
  // A fixed name would let two conversions write over each other's intermediate.
  EXPECT_FALSE(fake->compressedInputs[0].endsWith(QStringLiteral("/temp.pdf")));
  EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(SheetTest, CancellingThePanelKeepsTheSheetReadyAndConvertingAgainStartsAfresh) {
  sheet->present();
  // An empty URL is how the scripted panel answers when the user cancels.
  h.prompter().nextSavePanel = QUrl();
  sheet->convertPageContentToBitmap();
  // Ready is also the state before a conversion, so the recorded profile is needed to show that
  // this one got as far as the panel.
  ASSERT_TRUE(h.settle([&] { return fake->profiles.size() == 1 && sheet->state() == State::ready; }));
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_TRUE(sheet->convertButton()->isEnabled());
  EXPECT_EQ(leftovers().size(), 1);  // the result waits to be saved

  h.prompter().nextSavePanel = QUrl::fromLocalFile(destination(QStringLiteral("again.pdf")));
  sheet->convertPageContentToBitmap();
  ASSERT_TRUE(settleState(State::closed));
  // Two profiles mean that the second attempt rendered and compressed anew instead of offering the
  // result kept from the first.
  EXPECT_EQ(fake->profiles.size(), 2u);
  EXPECT_TRUE(QFile::exists(destination(QStringLiteral("again.pdf"))));
  // The result left by the cancelled attempt must be gone too, not just the one that was saved.
  EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(SheetTest, AnExistingFileIsReplacedThroughTheTrashOrNot) {
  const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files/");
  // Each round has a file name of its own, so the copy trashed in the first cannot hide a mistake
  // in the second. The same sheet is presented again after it closed.
  for (const bool toTrash : {true, false}) {
    const QString name = toTrash ? QStringLiteral("trashed.pdf") : QStringLiteral("deleted.pdf");
    ASSERT_TRUE(write(destination(name), "old"));
    model::Settings().setMoveReplacedFileToTrash(toTrash);
    h.prompter().nextSavePanel = QUrl::fromLocalFile(destination(name));
    sheet->present();
    sheet->convertPageContentToBitmap();
    ASSERT_TRUE(settleState(State::closed)) << toTrash;
    EXPECT_EQ(contents(destination(name)), QByteArray("compressed"));
    EXPECT_EQ(contents(trash + name), toTrash ? QByteArray("old") : QByteArray()) << toTrash;
    // Needed beside the comparison above, which reads a missing file as empty.
    EXPECT_EQ(QFile::exists(trash + name), toTrash);
  }
}

TEST_F(SheetTest, AFileTheTrashRefusesIsKeptUnlessTheUserLetsItGo) {
  // A Trash that cannot be made: a plain file where its folder would be.
  const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
  QDir().mkpath(qEnvironmentVariable("XDG_DATA_HOME"));
  // A Trash folder left by an earlier test would keep the plain file from being written in its
  // place.
  QDir(trash).removeRecursively();
  ASSERT_TRUE(write(trash, "not a folder"));
  model::Settings().setMoveReplacedFileToTrash(true);
  const QString target = destination(QStringLiteral("kept.pdf"));
  ASSERT_TRUE(write(target, "old"));
  h.prompter().nextSavePanel = QUrl::fromLocalFile(target);
  // The answer is the index of the button: 1 cancels, 0 replaces.
  h.prompter().answer = [](const shell::AlertRequest&) { return 1; };  // Cancel
  sheet->present();
  sheet->convertPageContentToBitmap();
  ASSERT_TRUE(h.settle([&] { return !h.prompter().alerts.isEmpty(); }));
  // Cancel, the button Enter and Escape press, keeps the file.
  EXPECT_EQ(h.prompter().alerts.first().defaultButton, 1);
  EXPECT_EQ(h.prompter().alerts.first().buttons.last(), QStringLiteral("Cancel"));
  EXPECT_EQ(sheet->state(), State::ready);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(contents(target), QByteArray("old"));
  // The converted result outlives the refusal, just as it does a cancelled panel.
  EXPECT_EQ(leftovers().size(), 1);

  h.prompter().answer = [](const shell::AlertRequest&) { return 0; };  // Replace
  sheet->convertPageContentToBitmap();
  ASSERT_TRUE(settleState(State::closed));
  EXPECT_EQ(contents(target), QByteArray("compressed"));
  // Clears the way, so that a later test can have a real Trash folder there again.
  QFile::remove(trash);
}

TEST_F(SheetTest, FailuresAreShownAndTheSheetStaysReady) {
  // In the last case the outcome has no effect, since a failed rendering ends the conversion
  // before the compression.
  const struct {
    const char* name;
    FakeEngine::Outcome outcome;
    bool failConversion;
    QString message;
  } cases[] = {
      {"not smaller", FakeEngine::Outcome::notSmaller, false, QStringLiteral("could not be made smaller")},
      {"compression error", FakeEngine::Outcome::error, false, QStringLiteral("could not be compressed")},
      {"rendering error", FakeEngine::Outcome::smaller, true, QStringLiteral("could not be converted")},
  };
  // No case should get as far as saving. If one did, this answer would create the file that the
  // last check looks for.
  h.prompter().nextSavePanel = QUrl::fromLocalFile(destination(QStringLiteral("never.pdf")));
  for (const auto& c : cases) {
    fake->outcome = c.outcome;
    fake->failConversion = c.failConversion;
    // An alert left from the case before would end the wait below at once and be taken for this
    // one's.
    h.prompter().alerts.clear();
    sheet->present();
    sheet->convertPageContentToBitmap();
    ASSERT_TRUE(h.settle([&] { return !h.prompter().alerts.isEmpty(); })) << c.name;
    EXPECT_TRUE(h.prompter().alerts.first().message.contains(c.message)) << c.name;
    EXPECT_EQ(sheet->state(), State::ready) << c.name;
    EXPECT_TRUE(sheet->convertButton()->isEnabled()) << c.name;
    EXPECT_EQ(leftovers(), QStringList()) << c.name;
    // Closed so that the next case presents it afresh.
    sheet->reject();
  }
  EXPECT_FALSE(QFile::exists(destination(QStringLiteral("never.pdf"))));
}

TEST_F(SheetTest, ClosingWhileItWorksStopsItAndNoPanelFollows) {
  h.prompter().nextSavePanel = QUrl::fromLocalFile(destination(QStringLiteral("never.pdf")));
  // While rendering: the rendering is asked to stop.
  fake->holdConversion = true;
  sheet->present();
  sheet->convertPageContentToBitmap();
  EXPECT_EQ(sheet->state(), State::converting);
  sheet->closeButton()->click();
  EXPECT_EQ(sheet->state(), State::closed);
  ASSERT_TRUE(h.settleFiles());
  // A stopped rendering must not lead on to the compression.
  EXPECT_TRUE(fake->compressedInputs.empty());

  // While compressing: the result that still comes is dropped.
  fake->holdConversion = false;
  fake->holdCompression = true;
  sheet->present();
  sheet->convertPageContentToBitmap();
  // The held compression keeps the sheet in this state, so it can be closed at exactly this point.
  ASSERT_TRUE(settleState(State::compressing));
  EXPECT_EQ(sheet->progressIndicator()->maximum(), 0);  // busy
  sheet->reject();
  ASSERT_TRUE(fake->held);
  // Delivers the result after the sheet has closed. The engine writes its file before it reports,
  // so dropping the result includes deleting that file, as the check for leftovers shows.
  fake->held();
  ASSERT_TRUE(h.settleFiles());
  EXPECT_EQ(sheet->state(), State::closed);
  EXPECT_FALSE(QFile::exists(destination(QStringLiteral("never.pdf"))));
  EXPECT_EQ(leftovers(), QStringList());
  EXPECT_TRUE(h.prompter().alerts.isEmpty());
}

TEST_F(SheetTest, AFailedSaveKeepsTheSheetOpenWithTheMessage) {
  // The folder does not exist, so the conversion succeeds and only the save fails.
  h.prompter().nextSavePanel = QUrl::fromLocalFile(h.path(QStringLiteral("no-such-folder/out.pdf")));
  sheet->present();
  sheet->convertPageContentToBitmap();
  ASSERT_TRUE(h.settle([&] { return !h.prompter().alerts.isEmpty(); }));
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->state(), State::ready);
  EXPECT_TRUE(h.prompter().alerts.first().message.contains(QStringLiteral("could not be saved")));
  EXPECT_EQ(h.prompter().beeps, 1);
  EXPECT_EQ(leftovers().size(), 1);  // the result can still be saved elsewhere
}

TEST_F(SheetTest, AddedFilesCloseItAndItObservesOnlyWhileShown) {
  const QString name = QString::fromLatin1(model::RVCompletedAddingFilesToArrayController);
  // Repeated to show that each presentation starts observing and each closing ends it, with
  // nothing piling up.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(sheet->isObservingCompletedAdding());
    sheet->present();
    EXPECT_TRUE(sheet->isObservingCompletedAdding());
    sheet->reject();
  }
  sheet->present();
  fake->holdConversion = true;
  sheet->convertPageContentToBitmap();
  // Posted by hand in place of a real addition. The checks follow without settling, so the sheet
  // has to close within the post, even with a conversion running.
  platform::NotificationCenter::defaultCenter().post(name);
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(sheet->state(), State::closed);
  EXPECT_FALSE(sheet->isObservingCompletedAdding());
  fake->holdConversion = false;
  // Lets the interrupted rendering end before the fixture is taken down.
  ASSERT_TRUE(h.settleFiles());
}

TEST(SheetRealEngineTest, AThreePageFileBecomesThreePagesOfPictures) {
  widgets::setAnimationsEnabled(false);
  // Declared before the sheet and so destroyed after it, since the sheet points to the controller
  // and the prompter in here.
  uitest::AppHarness h;
  model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(false);
  const QString source = h.path(QStringLiteral("three.pdf"));
  ASSERT_TRUE(stagetest::writePagesPdf(source, 3));
  h.app().filesArrayController()->addFiles({QUrl::fromLocalFile(source)});
  ASSERT_TRUE(h.settleFiles());
  h.app().filesArrayController()->setSelectedObjects({h.app().filesArrayController()->fileAt(0)});
  model::Settings().setConvertToBitmapImageResolution(72);
  Sheet sheet(h.app().filesArrayController(), &h.prompter(), model::BitmapConversionEngine::standard());
  const QString target = h.path(QStringLiteral("pictures.pdf"));
  h.prompter().nextSavePanel = QUrl::fromLocalFile(target);
  sheet.present();
  sheet.convertPageContentToBitmap();
  // Waits for either ending, so that a failure shows its message in the next line instead of just
  // running out of time.
  ASSERT_TRUE(h.settle([&] { return sheet.state() == State::closed || !h.prompter().alerts.isEmpty(); }));
  ASSERT_TRUE(h.prompter().alerts.isEmpty()) << qPrintable(h.prompter().alerts.first().message);
  const engine::DocumentInformation information = engine::readDocumentInformation(target);
  EXPECT_TRUE(information.opened);
  EXPECT_EQ(information.pageCount, 3);
  // The producer handed over with the profile has reached the saved file, so the settings got
  // through the real engine.
  EXPECT_EQ(information.producer, QStringLiteral("PDF Vindorax 4"));
  widgets::setAnimationsEnabled(true);
}

}  // namespace
