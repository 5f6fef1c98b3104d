// The result stage: what each state shows, the start and stop button, the size polling, the icon
// size and its pulse, the action button's hover and the help action.
#include "StageTestSupport.h"

#include "shell/AppDelegate.h"
#include "shell/RVDropPDFFileView.h"
#include "stages/CompressionProgressView.h"
#include "stages/DraggableFileIconImageView.h"
#include "stages/FileCompressionResultStageViewController.h"
#include "stages/FileStageTabViewController.h"
#include "stages/OriginalFileViewDelegateController.h"
#include "widgets/Animations.h"
#include "widgets/FadingToolButton.h"
#include "widgets/ProgressSpinner.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/settings/Settings.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSequentialAnimationGroup>
#include <QTest>

namespace stagetest {
namespace {

using State = model::CompressionState;
using Stage = stages::FileCompressionResultStageViewController;

class ResultStage : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    // Automatic compression could move a newly listed file out of the waiting state by itself.
    // With it off, the tests decide when the state changes.
    model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(false);
  }
  // A listed, selected file whose result waits.
  model::CompressedPDFFile* waitingVariant() {
    // Adding can fail. The null result then reaches the caller, whose ASSERT_TRUE ends the test
    // before the variant is used.
    model::OriginalPDFFile* file = addSimpleFile(QStringLiteral("a.pdf"));
    return file ? file->selectedCompressedFile() : nullptr;
  }
  // isVisibleTo asks whether the widget would show if the stage did, so the answer does not depend
  // on the stage or its window being on screen.
  bool shown(QWidget* widget) { return widget->isVisibleTo(resultStage()); }
  void enterStage() {
    // The event goes straight to the stage and is handled before sendEvent returns, so no pointer
    // has to move and the caller can check the effect in its next line.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), resultStage()->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(resultStage(), &enter);
  }
  void leaveStage() {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(resultStage(), &leave);
  }
};

// Runs one variant through a table of states and compares the views after each change. The columns
// action and tracks agree in each row: the stage follows the pointer just where there is an action
// button to reveal. The last row repeats the first, so what the password state turned on must be
// turned off again.
TEST_F(ResultStage, EachStateShowsItsViews) {
  model::CompressedPDFFile* variant = waitingVariant();
  ASSERT_TRUE(variant);
  Stage* stage = resultStage();
  struct Row {
    State state;
    bool windowBackground, passwordEnabled, progress, size, message, password, action, tracks;
  };
  // In the order a result can go through them.
  const Row rows[] = {
      {State::waitingForCompressionToBegin, false, false, true, false, false, false, false, false},
      {State::compressing, false, false, true, true, false, false, false, false},
      {State::failed, false, false, false, false, true, false, true, true},
      {State::successful, false, false, false, true, true, false, true, true},
      {State::passwordProtected, true, true, false, false, true, true, true, true},
      {State::waitingForCompressionToBegin, false, false, true, false, false, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(model::caseName(row.state).toStdString());
    variant->setState(row.state);
    // No events are processed between setState and these checks, so the stage has to apply the new
    // state within the call.
    EXPECT_EQ(stage->previousState(), row.state);
    // Compares whether a colour is set, not which one. Only the password row expects it.
    EXPECT_EQ(stage->dropView()->backgroundColor().has_value(), row.windowBackground);
    EXPECT_EQ(stage->passwordSecureTextField()->isEnabled(), row.passwordEnabled);
    EXPECT_TRUE(shown(stage->draggableFileIconImageView()));
    EXPECT_EQ(shown(stage->compressionProgressView()), row.progress);
    EXPECT_EQ(shown(stage->compressedSizeTextField()), row.size);
    EXPECT_EQ(shown(stage->messageTextField()), row.message);
    EXPECT_EQ(shown(stage->passwordSecureTextField()), row.password);
    EXPECT_EQ(shown(stage->actionButton()), row.action);
    EXPECT_EQ(stage->tracksPointer(), row.tracks);
  }
  variant->setState(State::failed);
  EXPECT_EQ(stage->messageTextField()->text(),
            QStringLiteral("The file size could not be reduced with the selected profile."));
  variant->setState(State::passwordProtected);
  EXPECT_EQ(stage->messageTextField()->text(), QStringLiteral("This file is password protected."));
  variant->setState(State::waitingForCompressionToBegin);
}

// The button and the spinner exchange the opacities 1 and 0, so one of them shows at a time. With
// animations off since SetUp, the final values can be read right after each change.
TEST_F(ResultStage, WaitingOffersTheStartButtonAndCompressingTheSpinner) {
  model::CompressedPDFFile* variant = waitingVariant();
  ASSERT_TRUE(variant);
  stages::CompressionProgressView* progress = resultStage()->compressionProgressView();
  EXPECT_EQ(progress->startStopCompressionButton()->opacity(), 1.0);
  EXPECT_EQ(progress->progressIndicator()->opacity(), 0.0);
  EXPECT_FALSE(progress->tracksPointer());
  variant->setState(State::compressing);
  EXPECT_EQ(progress->startStopCompressionButton()->opacity(), 0.0);
  EXPECT_EQ(progress->progressIndicator()->opacity(), 1.0);
  EXPECT_TRUE(progress->tracksPointer());
  // This enter event goes to the progress view and not to the stage, because the view tracks the
  // pointer itself while compressing.
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(progress, &enter);
  EXPECT_EQ(progress->startStopCompressionButton()->opacity(), 1.0) << "the stop button under the pointer";
  EXPECT_EQ(progress->progressIndicator()->opacity(), 0.0);

  // The pointer still rests on the start button it has just pressed: the stop button shows
  // without an enter event.
  variant->setState(State::waitingForCompressionToBegin);
  // Qt sets this attribute while the pointer is over a widget. Setting it by hand before the state
  // changes lets the view find the pointer already there.
  progress->setAttribute(Qt::WA_UnderMouse);
  variant->setState(State::compressing);
  EXPECT_EQ(progress->startStopCompressionButton()->opacity(), 1.0);
  EXPECT_EQ(progress->progressIndicator()->opacity(), 0.0);
  // Set by hand, so cleared by hand: no leave event is sent here that would reset it.
  progress->setAttribute(Qt::WA_UnderMouse, false);
  variant->setState(State::failed);
}

TEST_F(ResultStage, WhatIsSelectedBeforeTheStageFirstShowsIsShownAtOnce) {
  // Both pointers are fetched before hide(). tabs() asks the window for its registered area, which
  // is null while the area is hidden, and resultStage() goes through tabs().
  stages::FileStageTabViewController* area = tabs();
  Stage* stage = area->fileCompressionResultStageViewController();
  area->hide();  // the stage has not been shown yet
  const QString path = harness().writePdf(QStringLiteral("a.pdf"));
  ASSERT_TRUE(addFiles({path}));
  model::CompressedPDFFile* variant = select(path)->selectedCompressedFile();
  ASSERT_TRUE(variant);
  variant->setState(State::failed);
  // Selecting and failing the file behind a hidden area leaves the stage without a recorded state.
  // show() alone has to make it catch up, as no state change follows.
  EXPECT_FALSE(stage->previousState().has_value());
  area->show();
  ASSERT_EQ(area->currentIndex(), stages::FileStageTabViewController::resultStage);
  EXPECT_EQ(stage->previousState(), State::failed);
  EXPECT_TRUE(stage->messageTextField()->isVisibleTo(stage));
}

TEST_F(ResultStage, AStoppedCompressionIgnoresItsLateResultAndCanStartAgain) {
  model::CompressedPDFFile* variant = waitingVariant();
  ASSERT_TRUE(variant);
  Stage* stage = resultStage();
  stage->startStopCompressionOfSelectedFile();
  ASSERT_EQ(variant->state(), State::compressing);
  // The same method stops a variant that is compressing. No events run between the two calls, so
  // the state is still the one asserted above.
  stage->startStopCompressionOfSelectedFile();  // stop before the engine answers
  EXPECT_EQ(variant->state(), State::waitingForCompressionToBegin);
  // Gives a result of the stopped run the chance to arrive; the variant must stay waiting all the
  // same.
  ASSERT_TRUE(harness().settleFiles());
  EXPECT_EQ(variant->state(), State::waitingForCompressionToBegin) << "the late result was applied";
  EXPECT_EQ(stage->compressionProgressView()->startStopCompressionButton()->opacity(), 1.0);

  // A new run after the stop has to reach success, so ignoring the late result must not block
  // later ones.
  stage->startStopCompressionOfSelectedFile();
  ASSERT_TRUE(settle([variant] { return variant->state() == State::successful; }));
  EXPECT_EQ(stage->messageTextField()->text(), variant->procentualReductionString());
  EXPECT_EQ(stage->compressedSizeTextField()->text(), variant->originalToCompressedSizeString());
  stage->startStopCompressionOfSelectedFile();  // a successful result does not start again
  EXPECT_EQ(variant->state(), State::successful);
}

TEST_F(ResultStage, OneLoopPollsTheGrowingSizeWhileCompressing) {
  model::CompressedPDFFile* variant = waitingVariant();
  ASSERT_TRUE(variant);
  int reads = 0;
  // Each signal counts as one read of the size, which makes the number of polling loops visible as
  // reads per interval.
  QObject::connect(variant, &model::PDFFile::fileSizeChanged, [&reads] { ++reads; });
  variant->setState(State::compressing);  // as if the engine wrote its output
  QLabel* size = resultStage()->compressedSizeTextField();
  EXPECT_EQ(size->text(), QStringLiteral("reading file…"));
  // Repeated reports of the same compression must not each start a loop. If they did, one interval
  // would bring several reads instead of one.
  for (int i = 0; i < 3; ++i) resultStage()->selectedCompressedFileStateDidChange();
  QFile output(variant->tmpFilePath());
  ASSERT_TRUE(output.open(QIODevice::WriteOnly));
  output.write(QByteArray(3000, 'x'));
  output.close();
  // Drops reads made so far, so that the count covers just the next interval.
  reads = 0;
  clock().advance(Stage::kSizePollSeconds);
  EXPECT_EQ(reads, 1) << "one polling loop";
  EXPECT_EQ(size->text(), variant->sizeText());
  EXPECT_NE(size->text(), QStringLiteral("reading file…"));
  variant->setState(State::failed);
  reads = 0;
  // A loop that was still running would be due twice in this time.
  clock().advance(2 * Stage::kSizePollSeconds);
  EXPECT_EQ(reads, 0) << "the polling ends with the compression";
}

// Each step after the first crosses the limit: 720 is still big, 719 is small, 1000 is big again.
// iconSize changes with the resize, while the dimensions and fonts follow after the delay.
TEST_F(ResultStage, TheBigIconStartsAtSevenHundredTwentyPoints) {
  ASSERT_TRUE(waitingVariant());
  Stage* stage = resultStage();
  struct Step {
    int width;
    Stage::IconSizeType size;
  };
  for (const Step& step : {Step{720, Stage::IconSizeType::big}, Step{719, Stage::IconSizeType::small},
                           Step{1000, Stage::IconSizeType::big}}) {
    SCOPED_TRACE(step.width);
    const int before = stage->iconWidth();
    stage->setFixedWidth(step.width);
    // Delivers the resize without moving the test clock, so the whole layout delay still lies
    // ahead.
    processEvents();
    EXPECT_EQ(stage->iconSize(), step.size);
    // Stops 0.01 s short of the delay; the next advance of 0.02 s ends 0.01 s past it. In the 719
    // step the width goes from the big to the small dimension between the two checks.
    clock().advance(Stage::kIconLayoutDelaySeconds - 0.01);
    EXPECT_EQ(stage->iconWidth(), before) << "the layout waits";
    clock().advance(0.02);
    EXPECT_EQ(stage->iconWidth(), Stage::dimension(step.size));
    EXPECT_EQ(stage->iconHeight(), Stage::dimension(step.size));
    EXPECT_EQ(stage->compressedSizeTextField()->font().pointSize(), Stage::fontSize(step.size));
    EXPECT_EQ(stage->messageTextField()->font().pointSize(), Stage::fontSize(step.size));
  }
}

TEST_F(ResultStage, OnePulseRunsWhileCompressingAndTheFontsFollowTheIconSize) {
  // SetUp turned animations off, but this test watches them. TearDown leaves them on, so nothing
  // has to be restored.
  widgets::setAnimationsEnabled(true);
  model::CompressedPDFFile* variant = waitingVariant();
  ASSERT_TRUE(variant);
  Stage* stage = resultStage();
  stage->setFixedWidth(800);
  processEvents();
  clock().advance(1);
  variant->setState(State::compressing);
  for (int i = 0; i < 3; ++i) stage->selectedCompressedFileStateDidChange();
  EXPECT_TRUE(stage->isInAnimationOfIcon());
  EXPECT_EQ(stage->iconPulseAnimation()->state(), QAbstractAnimation::Running);
  // findChildren searches the whole tree below the stage, so a second pulse created by a repeated
  // report would make the count 3.
  EXPECT_EQ(stage->findChildren<QSequentialAnimationGroup*>().size(), 2)
      << "the pulse and the shake, once each";

  // 700 is below the limit of 720, so the small size applies. The fonts must follow during the
  // pulse; the icon's height is checked after it has ended.
  stage->setFixedWidth(700);  // narrower while pulsing
  processEvents();
  clock().advance(Stage::kIconLayoutDelaySeconds + 0.01);
  EXPECT_EQ(stage->compressedSizeTextField()->font().pointSize(),
            Stage::fontSize(Stage::IconSizeType::small));

  variant->setState(State::failed);
  EXPECT_FALSE(stage->isInAnimationOfIcon());
  EXPECT_EQ(stage->iconPulseAnimation()->state(), QAbstractAnimation::Stopped);
  // The height is waited for and not read at once, since with animations on it may take time to
  // get there.
  ASSERT_TRUE(
      settle([stage] { return stage->iconHeight() == Stage::dimension(Stage::IconSizeType::small); }));

  variant->setState(State::compressing);
  ASSERT_TRUE(stage->isInAnimationOfIcon());
  // No setState call ends this compression, so the stage has to stop the pulse on the removal
  // itself.
  files()->removeFiles(files()->files());  // the result goes while it pulses
  EXPECT_EQ(stage->iconPulseAnimation()->state(), QAbstractAnimation::Stopped);
}

TEST_F(ResultStage, TheActionButtonShowsUnderThePointerButNotDuringADrag) {
  model::CompressedPDFFile* variant = waitingVariant();
  ASSERT_TRUE(variant);
  widgets::FadingToolButton* action = resultStage()->actionButton();
  variant->setState(State::failed);
  EXPECT_EQ(action->opacity(), 0.0);
  enterStage();
  EXPECT_EQ(action->opacity(), 0.0) << "shown after a short delay";
  clock().advance(Stage::kHoverDelaySeconds + 0.005);
  EXPECT_EQ(action->opacity(), 1.0);
  // Leaving has no delay: the button must be gone with the clock unmoved.
  leaveStage();
  EXPECT_EQ(action->opacity(), 0.0);

  stages::OriginalFileViewDelegateController* feedback =
      resultStage()->originalPDFFileViewDelegateController();
  // Reports a drag over the drop view before the pointer enters, so the hover has to be refused
  // while the drag lasts. The exit call below ends it.
  feedback->pdfFileViewDidEnter(resultStage()->dropView());
  enterStage();
  clock().advance(0.05);
  EXPECT_EQ(action->opacity(), 0.0);
  feedback->pdfFileViewDidExit(resultStage()->dropView());
}

TEST_F(ResultStage, TheHelpButtonOpensTheHelpPage) {
  model::CompressedPDFFile* variant = waitingVariant();
  ASSERT_TRUE(variant);
  for (State state : {State::failed, State::passwordProtected}) {
    // Cleared in each turn, so that the page opened for the first state cannot satisfy the check
    // for the second.
    harness().prompter().opened.clear();
    variant->setState(state);
    QTest::mouseClick(resultStage()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(harness().prompter().opened, QList<QUrl>{shell::AppDelegate::helpWebPage()});
  }
  harness().prompter().opened.clear();
  variant->setState(State::waitingForCompressionToBegin);
  // The button is hidden while waiting, so the action is called directly. It must open nothing in
  // this state.
  resultStage()->performStateRelatedAction();
  EXPECT_TRUE(harness().prompter().opened.isEmpty());
}

}  // namespace
}  // namespace stagetest
