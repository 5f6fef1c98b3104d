// The comparison stage in the main window over the real optimiser: both documents shown and kept
// in step (scroll and scale, each way, no echo), the scale maths, the source pop-ups, waiting for a
// result, falling back to the result stage, a recompressed result, protected and unreadable files,
// dragging, the space bar, and nothing left behind by a stage that goes.
#include "PageFixtures.h"
#include "UiTestSupport.h"

#include "shell/MainWindowController.h"
#include "shell/RVMainWindow.h"
#include "shell/TabViewController.h"
#include "stages/FileComparisonStageViewController.h"
#include "stages/FileStageTabViewController.h"
#include "stages/PreviewPDFView.h"
#include "stages/PreviewSplitView.h"
#include "widgets/Animations.h"
#include "widgets/ProgressSpinner.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/settings/Settings.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>

#include <cmath>

namespace {

using stages::FileComparisonStageViewController;
using stages::PreviewPDFView;
using Side = stages::FileComparisonStageViewController::Side;
namespace PreviewScale = stages::PreviewScale;

// Pure arithmetic on the scale helpers, needing no window. In the first case 828 less 12 leaves
// 816 pixels, and 612 points times 4/3 is 816 as well, hence exactly 1.
TEST(PreviewScaleTest, FitZoomStepsAndLimits) {
  // A Letter page (612 points) at 96 dpi (4/3 pixels a point) in 828 pixels with 12 of margins.
  EXPECT_DOUBLE_EQ(PreviewScale::sizeToFit(828, 12, 612, 4.0 / 3.0), 1.0);
  // 420 less 12 leaves 408 pixels for a page 816 pixels wide: half scale.
  EXPECT_DOUBLE_EQ(PreviewScale::sizeToFit(420, 12, 612, 4.0 / 3.0), 0.5);
  EXPECT_DOUBLE_EQ(PreviewScale::sizeToFit(400, 12, 0, 1), 1.0);   // nothing to fit
  EXPECT_DOUBLE_EQ(PreviewScale::sizeToFit(10, 12, 612, 1), 1.0);  // no room at all
  // Unlimited, one point in 100000 pixels would give a scale of 100000; the maximum caps it.
  EXPECT_DOUBLE_EQ(PreviewScale::sizeToFit(100000, 0, 1, 1), PreviewScale::maximum);
  EXPECT_DOUBLE_EQ(PreviewScale::zoomedIn(1.0), 1.25);
  EXPECT_DOUBLE_EQ(PreviewScale::zoomedOut(1.25), 1.0);
  // 15 times 1.25 would be 18.75, which is past the upper limit.
  EXPECT_DOUBLE_EQ(PreviewScale::zoomedIn(15.0), PreviewScale::maximum);
  // 0.11 divided by 1.25 would be 0.088, which is below the lower limit.
  EXPECT_DOUBLE_EQ(PreviewScale::zoomedOut(0.11), PreviewScale::minimum);
  // NaN compares false with both limits, so comparing alone would not catch it; the neutral scale
  // is expected instead.
  EXPECT_DOUBLE_EQ(PreviewScale::clamped(std::nan("")), 1.0);
}

// Drives the stage inside the application's own main window. Tab 1 is the result stage and tab 2
// the comparison stage, so the tests read the tab index to see whether the window fell back.
class ComparisonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    widgets::setAnimationsEnabled(false);
    h.launch();
    window = h.app().mainWindowController();
    files = h.app().filesArrayController();
    tabs = window->fileStageTabViewController();
    // A fatal failure in SetUp keeps the test body from running, so the tests use tabs and stage
    // without checking them for null.
    ASSERT_TRUE(tabs);
    stage = qobject_cast<FileComparisonStageViewController*>(tabs->widget(2));
    ASSERT_TRUE(stage);
  }
  // The animation switch belongs to no fixture, so it is turned on again for whatever runs next in
  // the same process.
  void TearDown() override { widgets::setAnimationsEnabled(true); }

  // A file of three pages that the optimiser makes smaller.
  QString threePages(const QString& name, const QString& password = QString()) {
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this method has to
    // return the path.
    const QString path = h.path(name);
    EXPECT_TRUE(stagetest::writePagesPdf(path, 3, password));
    return path;
  }
  // Adds the file and waits for the work to settle, which includes its automatic compression when
  // that setting is on. The file is looked up by path because the list may hold others; null means
  // that it did not get in. Adding also changes the selection, so a test that needs another file
  // selected must select it afterwards.
  model::OriginalPDFFile* add(const QString& path) {
    files->addFiles({QUrl::fromLocalFile(path)});
    EXPECT_TRUE(h.settleFiles());
    for (model::OriginalPDFFile* file : files->files())
      if (file->url().toLocalFile() == path) return file;
    return nullptr;
  }
  model::OriginalPDFFile* addAndSelect(const QString& name) {
    model::OriginalPDFFile* file = add(threePages(name));
    if (file) files->setSelectedObjects({file});
    return file;
  }
  // Shows the stage and waits until both sides show what they can.
  bool showStage() {
    tabs->setSelectedTabViewItemIndex(2);
    return shown();
  }
  // A side counts as ready with a document, with a result still being made, or with a failure
  // text. True therefore does not promise a document on either side, and tests that need one
  // assert it themselves.
  bool shown() {
    return h.settle([this] {
      if (stage->isLoading()) return false;
      for (const Side side : {Side::left, Side::right}) {
        const PreviewPDFView* view = side == Side::left ? stage->leftPDFView() : stage->rightPDFView();
        if (!view->document() && !stage->isWaiting(side) && stage->failureText(side).isEmpty()) return false;
      }
      return true;
    });
  }
  // Gives each entry as its title without the part from " (" on, with [off] for a disabled and [x]
  // for a checked one, and "-" for a separator. "Strong Compression (…)", disabled, becomes
  // "Strong Compression [off]".
  QStringList menuTitles(Side side) {
    // Filled first, so that the titles show the state of the files now and not that of an earlier
    // filling.
    stage->fillPopUp(side);
    QPushButton* popUp = side == Side::left ? stage->selectedLeftPreviewSourcePopUpButton()
                                            : stage->selectedRightPreviewSourcePopUpButton();
    QStringList titles;
    for (const QAction* item : popUp->menu()->actions())
      titles << (item->isSeparator() ? QStringLiteral("-")
                                     : item->text().section(QStringLiteral(" ("), 0, 0) +
                                           (item->isEnabled() ? QString() : QStringLiteral(" [off]")) +
                                           (item->isChecked() ? QStringLiteral(" [x]") : QString()));
    return titles;
  }
  // Compares with the whole text, not the shortened title, so a prefix may reach into the
  // parenthesis, as "Light Compression (Compressing" does. Returns null when no entry matches.
  QAction* menuItem(Side side, const QString& prefix) {
    QPushButton* popUp = side == Side::left ? stage->selectedLeftPreviewSourcePopUpButton()
                                            : stage->selectedRightPreviewSourcePopUpButton();
    stage->fillPopUp(side);
    for (QAction* item : popUp->menu()->actions())
      if (item->text().startsWith(prefix)) return item;
    return nullptr;
  }

  // Owns the running application. The pointers below are borrowed from it, set in SetUp and not
  // deleted here.
  uitest::AppHarness h;
  shell::MainWindowController* window = nullptr;
  model::FilesArrayController* files = nullptr;
  stages::FileStageTabViewController* tabs = nullptr;
  FileComparisonStageViewController* stage = nullptr;
};

TEST_F(ComparisonTest, ShowsTheOriginalAndItsResultAndRegistersWithTheWindow) {
  model::OriginalPDFFile* original = addAndSelect(QStringLiteral("a.pdf"));
  ASSERT_TRUE(original);
  // Nothing is started here: adding the file has already compressed it with the default profile.
  // Tests that need an entry without a result switch that setting off first.
  model::CompressedPDFFile* variant = original->selectedCompressedFile();
  ASSERT_TRUE(variant && variant->hasBeenSuccessfulyCompressed());
  ASSERT_TRUE(showStage());
  EXPECT_EQ(stage->leftPDFFile(), original);
  EXPECT_EQ(stage->rightPDFFile(), variant);
  ASSERT_TRUE(stage->leftPDFView()->document() && stage->rightPDFView()->document());
  EXPECT_EQ(stage->leftPDFView()->document()->pageCount(), 3);
  EXPECT_EQ(stage->rightPDFView()->document()->pageCount(), 3);
  // Both files have three pages, so the counts above would also match if one document stood on
  // both sides.
  EXPECT_NE(stage->leftPDFView()->document(), stage->rightPDFView()->document());
  EXPECT_TRUE(stage->selectedLeftPreviewSourcePopUpButton()->text().startsWith(QStringLiteral("Original (")));
  EXPECT_EQ(stage->selectedRightPreviewSourcePopUpButton()->text(), variant->menuTitle());
  // Only the medium result exists; the other two profiles have no file to show yet and are
  // disabled.
  EXPECT_EQ(menuTitles(Side::right), (QStringList{"Original", "-", "Medium Compression [x]",
                                                  "Strong Compression [off]", "Light Compression [off]"}));
  // Fitted: the page is as wide as the view, nothing to scroll sideways.
  EXPECT_EQ(stage->leftPDFView()->horizontalScrollBar()->maximum(), 0);
  EXPECT_DOUBLE_EQ(stage->rightPDFView()->scaleFactor(), stage->leftPDFView()->scaleFactor());

  // Registration with the window comes with a delay: not yet there right after showing, due by the
  // time the harness clock has moved on 0.31. Leaving the stage ends it at once, without another
  // advance.
  EXPECT_EQ(window->comparisonStageViewController(), nullptr);
  h.clock().advance(0.31);
  EXPECT_EQ(window->comparisonStageViewController(), stage);
  tabs->setSelectedTabViewItemIndex(1);
  EXPECT_EQ(window->comparisonStageViewController(), nullptr);
}

TEST_F(ComparisonTest, ScrollAndScaleGoBothWaysWithoutEcho) {
  ASSERT_TRUE(addAndSelect(QStringLiteral("a.pdf")));
  ASSERT_TRUE(showStage());
  PreviewPDFView* left = stage->leftPDFView();
  PreviewPDFView* right = stage->rightPDFView();
  // The spies are what proves the absence of an echo. If the side that follows moved the leading
  // one in turn, the signal counts would go past one for each scroll.
  QSignalSpy leftMoved(left, &PreviewPDFView::boundsChanged);
  QSignalSpy rightMoved(right, &PreviewPDFView::boundsChanged);
  left->scrollToOrigin(QPoint(0, 200));
  EXPECT_EQ(right->boundsOrigin(), QPoint(0, 200));
  EXPECT_EQ(leftMoved.count(), 1);
  EXPECT_EQ(rightMoved.count(), 1);
  // The counts are cumulative, so two on each side after this second move means one signal for
  // each move, whichever side led.
  right->scrollToOrigin(QPoint(0, 450));
  EXPECT_EQ(left->boundsOrigin(), QPoint(0, 450));
  EXPECT_EQ(leftMoved.count(), 2);
  EXPECT_EQ(rightMoved.count(), 2);

  QSignalSpy rightScaled(right, &QPdfView::zoomFactorChanged);
  left->setScaleFactor(2.0);
  EXPECT_DOUBLE_EQ(right->scaleFactor(), 2.0);
  // The side that follows changes its scale once, in a single step, and does not send the change
  // round again.
  EXPECT_EQ(rightScaled.count(), 1);
  right->setScaleFactor(1.5);
  EXPECT_DOUBLE_EQ(left->scaleFactor(), 1.5);
  // The window's zoom commands act on the left side; the right one follows, at the same place.
  h.clock().advance(0.31);
  // The clock advance above lets the stage register with the window first. The argument 1
  // multiplies the scale by one zoom step.
  window->changeZoomLevel(1);
  EXPECT_DOUBLE_EQ(left->scaleFactor(), 1.5 * PreviewScale::zoomStep);
  EXPECT_DOUBLE_EQ(right->scaleFactor(), left->scaleFactor());
  EXPECT_EQ(right->boundsOrigin(), left->boundsOrigin());
  // The argument 0 brings back 1.5, the scale from before the step, and both sides still stand at
  // the same place.
  window->changeZoomLevel(0);
  EXPECT_DOUBLE_EQ(right->scaleFactor(), 1.5);
  EXPECT_EQ(right->boundsOrigin(), left->boundsOrigin());
  // A resized window fits the left side again.
  window->window()->resize(window->window()->size() - QSize(100, 0));
  // A sideways range of 0 means that the page is no wider than the view, so fitting has replaced
  // the scale of 1.5 set by hand. The resize takes effect through the event loop, hence the wait.
  ASSERT_TRUE(h.settle([&] { return left->horizontalScrollBar()->maximum() == 0; }));
  EXPECT_DOUBLE_EQ(right->scaleFactor(), left->scaleFactor());
}

TEST_F(ComparisonTest, AnotherResultKeepsThePlaceAndAnEntryBeingMadeChangesNothing) {
  model::OriginalPDFFile* original = addAndSelect(QStringLiteral("a.pdf"));
  ASSERT_TRUE(original);
  // The entries follow the order of the pop-up: 0 is medium, 1 strong, 2 light.
  model::CompressedPDFFile* strong = original->compressedFiles().at(1);
  // A second finished result is needed, since an entry without one is disabled and could not be
  // chosen.
  strong->start();
  ASSERT_TRUE(h.settleFiles());
  ASSERT_TRUE(strong->hasBeenSuccessfulyCompressed());
  model::CompressedPDFFile* light = original->compressedFiles().at(2);
  ASSERT_TRUE(showStage());
  stage->leftPDFView()->scrollToOrigin(QPoint(0, 300));
  QAction* item = menuItem(Side::right, QStringLiteral("Strong"));
  ASSERT_TRUE(item && item->isEnabled());
  item->trigger();
  ASSERT_TRUE(shown());
  EXPECT_EQ(stage->rightPDFFile(), strong);
  // The left side has not changed its document and still stands at 300, so the new document on the
  // right has to take up that place.
  EXPECT_EQ(stage->rightPDFView()->boundsOrigin(), QPoint(0, 300));

  // Being made: listed as such, enabled, and choosing it changes nothing.
  light->setState(model::CompressionState::compressing);
  // The prefix includes the start of the parenthesis, so finding the entry also proves that it is
  // labelled as being made.
  QAction* making = menuItem(Side::right, QStringLiteral("Light Compression (Compressing"));
  ASSERT_TRUE(making);
  EXPECT_TRUE(making->isEnabled());
  making->trigger();
  EXPECT_EQ(stage->rightPDFFile(), strong);
  // Put back by hand, because no run exists that would end this state.
  light->setState(model::CompressionState::waitingForCompressionToBegin);
}

TEST_F(ComparisonTest, AResultBeingMadeWaitsThenShowsAndOneThatStopsGoesBack) {
  // Without automatic compression the entry starts with no result, and the test decides when its
  // run begins.
  model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(false);
  model::OriginalPDFFile* original = addAndSelect(QStringLiteral("a.pdf"));
  ASSERT_TRUE(original);
  model::CompressedPDFFile* variant = original->selectedCompressedFile();
  variant->start();
  ASSERT_TRUE(variant->isCompressing());
  // Nothing settles between the start and the checks that follow, so they meet the stage while the
  // result is still being made: spinner shown, view hidden.
  tabs->setSelectedTabViewItemIndex(2);
  EXPECT_TRUE(stage->isWaiting(Side::right));
  EXPECT_TRUE(stage->rightProgressIndicator()->isVisible());
  EXPECT_FALSE(stage->rightPDFView()->isVisible());
  ASSERT_TRUE(h.settle([&] { return variant->hasBeenSuccessfulyCompressed(); }));
  ASSERT_TRUE(shown());
  EXPECT_FALSE(stage->isWaiting(Side::right));
  EXPECT_TRUE(stage->rightPDFView()->isVisible());
  ASSERT_TRUE(stage->rightPDFView()->document());
  // The right document arrives later than the left one and must still line up with it.
  EXPECT_EQ(stage->rightPDFView()->boundsOrigin(), stage->leftPDFView()->boundsOrigin());

  // Made again: shown from its new file.
  QPdfDocument* before = stage->rightPDFView()->document();
  const QString oldPath = variant->tmpFilePath();
  // The entry has succeeded already, so it is put back to waiting before being started again.
  variant->setState(model::CompressionState::waitingForCompressionToBegin);
  variant->start();
  // A result that is on its way is no reason to leave the stage: it stays in front and waits on
  // the right side.
  EXPECT_EQ(tabs->currentIndex(), 2);
  EXPECT_TRUE(stage->isWaiting(Side::right));
  ASSERT_TRUE(h.settle([&] { return variant->hasBeenSuccessfulyCompressed(); }));
  ASSERT_TRUE(shown());
  // A new run writes to a new path. The stage must therefore open the file again instead of
  // keeping the document of the first run.
  EXPECT_NE(variant->tmpFilePath(), oldPath);
  ASSERT_TRUE(stage->rightPDFView()->document());
  EXPECT_NE(stage->rightPDFView()->document(), before);

  // Stopped while being made: nothing will come, back to the result stage.
  variant->setState(model::CompressionState::waitingForCompressionToBegin);
  // The stage is left and then entered again with the run already under way, so that it starts out
  // waiting.
  tabs->setSelectedTabViewItemIndex(1);
  variant->start();
  tabs->setSelectedTabViewItemIndex(2);
  ASSERT_TRUE(stage->isWaiting(Side::right));
  variant->stop();
  // Checked without settling: stopping the run must bring the result stage back within the call
  // itself.
  EXPECT_EQ(tabs->currentIndex(), 1);
  // Lets the stopped run wind down before the harness goes.
  ASSERT_TRUE(h.settleFiles());
}

TEST_F(ComparisonTest, ASelectionWithoutAResultToShowGoesToTheResultStage) {
  model::OriginalPDFFile* a = addAndSelect(QStringLiteral("a.pdf"));
  // The order matters: a.pdf was added while automatic compression was on and has a result, while
  // b.pdf comes after the switch and has none.
  model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(false);
  model::OriginalPDFFile* other = add(threePages(QStringLiteral("b.pdf")));
  ASSERT_TRUE(a && other);
  files->setSelectedObjects({a});
  ASSERT_TRUE(showStage());
  // The failure is set by hand while a.pdf is still shown, so that selecting b.pdf is what sends
  // the window back.
  other->selectedCompressedFile()->setState(model::CompressionState::failed);
  files->setSelectedObjects({other});
  EXPECT_EQ(tabs->currentIndex(), 1);
  // Shown while its result has failed: back at once, no spinner left turning.
  tabs->setSelectedTabViewItemIndex(2);
  // The outcome of the wait is not used; the check after it reports a stage that did not go back.
  h.settle([&] { return tabs->currentIndex() == 1; });
  EXPECT_EQ(tabs->currentIndex(), 1);
  // Fails only if both hold, a spinner turning on a stage that is visible.
  EXPECT_FALSE(stage->rightProgressIndicator()->isAnimating() && stage->isVisible());
}

TEST_F(ComparisonTest, AnotherOriginalStartsAtItsFirstPage) {
  model::OriginalPDFFile* a = addAndSelect(QStringLiteral("a.pdf"));
  model::OriginalPDFFile* b = add(threePages(QStringLiteral("b.pdf")));
  ASSERT_TRUE(a && b);
  files->setSelectedObjects({a});  // adding b selected it
  ASSERT_TRUE(showStage());
  ASSERT_EQ(stage->leftPDFFile(), a);
  stage->leftPDFView()->scrollToOrigin(QPoint(0, 400));
  ASSERT_EQ(stage->rightPDFView()->boundsOrigin(), QPoint(0, 400));
  files->setSelectedObjects({b});
  ASSERT_TRUE(shown());
  EXPECT_EQ(stage->leftPDFFile(), b);
  // The counterpart to changing only the result: there the place of the same original is kept,
  // here another original puts both sides back to the top.
  EXPECT_EQ(stage->leftPDFView()->boundsOrigin(), QPoint(0, 0));
  EXPECT_EQ(stage->rightPDFView()->boundsOrigin(), QPoint(0, 0));
}

TEST_F(ComparisonTest, AProtectedResultOpensWithTheOriginalsPasswordAndAnUnreadableOneSaysSo) {
  model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(false);
  const QString locked = threePages(QStringLiteral("locked.pdf"), QStringLiteral("secret"));
  model::OriginalPDFFile* original = add(locked);
  ASSERT_TRUE(original && original->isUserPasswordProtected());
  files->setSelectedObjects({original});
  // As after the user gave the password: the result is as protected as the original.
  original->setUserPassword(QStringLiteral("secret"));
  original->setIsUserPasswordProtected(false);
  model::CompressedPDFFile* variant = original->selectedCompressedFile();
  // The locked file itself plays the result, so the right side can open it only with the password
  // held by the original. QFile::copy does not overwrite, so this also requires that no result
  // file exists yet.
  ASSERT_TRUE(QFile::copy(locked, variant->tmpFilePath()));
  // Declared successful by hand; the engine takes no part in this test.
  variant->setState(model::CompressionState::successful);
  ASSERT_TRUE(showStage());
  EXPECT_TRUE(stage->failureText(Side::left).isEmpty()) << qPrintable(stage->failureText(Side::left));
  EXPECT_TRUE(stage->failureText(Side::right).isEmpty()) << qPrintable(stage->failureText(Side::right));
  ASSERT_TRUE(stage->rightPDFView()->document());
  EXPECT_EQ(stage->rightPDFView()->document()->pageCount(), 3);

  // A result that cannot be read replaces the document shown before with the reason.
  model::CompressedPDFFile* broken = original->compressedFiles().at(1);
  QFile file(broken->tmpFilePath());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("no pdf at all");
  file.close();
  // Marked as successful although its content is no PDF. The entry is thus enabled, and the
  // failure comes up only when the stage reads the file.
  broken->setState(model::CompressionState::successful);
  QAction* item = menuItem(Side::right, QStringLiteral("Strong"));
  ASSERT_TRUE(item);
  item->trigger();
  ASSERT_TRUE(shown());
  // The protected document shown before must go as well, or it would stand there as if it were the
  // chosen result.
  EXPECT_EQ(stage->rightPDFView()->document(), nullptr);
  EXPECT_FALSE(stage->failureText(Side::right).isEmpty());
}

TEST_F(ComparisonTest, DraggingMovesThePageWithTheHandAndTheSpaceBarGoesToTheViewAround) {
  ASSERT_TRUE(addAndSelect(QStringLiteral("a.pdf")));
  ASSERT_TRUE(showStage());
  PreviewPDFView* view = stage->rightPDFView();
  // At three times the size the page has room to move both ways. Fitted, it would have no sideways
  // range and the drag could not change x.
  view->setScaleFactor(3.0);
  view->scrollToOrigin(QPoint(200, 300));
  QWidget* surface = view->viewport();
  const QPointF start(100, 100);
  // Sent to the viewport, which is the widget that takes the mouse in a scroll area, and not to
  // the view itself.
  QMouseEvent press(QEvent::MouseButtonPress, start, surface->mapToGlobal(start), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(surface, &press);
  EXPECT_EQ(surface->cursor().shape(), Qt::ClosedHandCursor);
  const QPointF moved(130, 80);
  // A move carries no button of its own, only the one held down. The release further on is the
  // reverse: it names the left button and leaves none held.
  QMouseEvent drag(QEvent::MouseMove, moved, surface->mapToGlobal(moved), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(surface, &drag);
  // The hand goes 30 to the right and 20 up, and the page goes with it, so the origin moves the
  // other way: 200 - 30 = 170 and 300 + 20 = 320.
  EXPECT_EQ(view->boundsOrigin(), QPoint(170, 320));
  EXPECT_EQ(stage->leftPDFView()->boundsOrigin(), QPoint(170, 320));
  EXPECT_EQ(surface->cursor().shape(), Qt::ClosedHandCursor);
  QMouseEvent release(QEvent::MouseButtonRelease, moved, surface->mapToGlobal(moved), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(surface, &release);
  EXPECT_EQ(surface->cursor().shape(), Qt::OpenHandCursor);

  // The space bar is not the view's: it travels to the views around it.
  struct KeyWatcher : QObject {
    int spaces = 0;
    // Returns false so that the event goes on as usual; the watcher counts and consumes nothing.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
        ++spaces;
      return false;
    }
  } watcher;
  stage->installEventFilter(&watcher);
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  // Qt passes a key event that a widget ignores on to its parent. It reaches the stage only if the
  // view leaves it alone, and a count of exactly one means it passed once.
  QApplication::sendEvent(view, &space);
  EXPECT_EQ(watcher.spaces, 1);
  stage->removeEventFilter(&watcher);
}

TEST_F(ComparisonTest, ANarrowPaneFadesItsPopUpAndAWideOneBringsItBack) {
  ASSERT_TRUE(addAndSelect(QStringLiteral("a.pdf")));
  ASSERT_TRUE(showStage());
  stages::PreviewSplitView* split = stage->splitView();
  const int total = split->sizes().value(0) + split->sizes().value(1);
  const int popUp = stage->popUpContainer(Side::left)->sizeHint().width();
  // The sizes still add up to the total. With a total of 800 and a pop-up of 150 they are 155 and
  // 645. Five pixels to spare are not enough for the left pop-up, while the right one is
  // untouched.
  split->setSizes({popUp + 5, total - popUp - 5});
  EXPECT_EQ(stage->popUpAlpha(Side::left), 0.0);
  EXPECT_EQ(stage->popUpAlpha(Side::right), 1.0);
  // Subtracting the half keeps the odd pixel: 801 gives 400 and 401.
  split->setSizes({total / 2, total - total / 2});
  EXPECT_EQ(stage->popUpAlpha(Side::left), 1.0);
}

TEST_F(ComparisonTest, NothingOutlivesTheStage) {
  model::OriginalPDFFile* original = addAndSelect(QStringLiteral("a.pdf"));
  ASSERT_TRUE(original);
  // Gone before its registration was due: never registered.
  tabs->setSelectedTabViewItemIndex(2);
  // The clock does not move between showing and leaving, so the registration is still pending
  // here. The advance that follows goes well past the time it was due.
  tabs->setSelectedTabViewItemIndex(1);
  h.clock().advance(1.0);
  EXPECT_EQ(window->comparisonStageViewController(), nullptr);

  // A stage destroyed while its documents are being opened.
  auto* loose = new FileComparisonStageViewController;
  // Shown outside the window and without a parent, so the test alone decides when it is destroyed.
  loose->showFiles(original, original->selectedCompressedFile());
  // Makes sure that the opening is really still under way when the stage is deleted.
  EXPECT_TRUE(loose->isLoading());
  delete loose;
  // Running on after the deletion gives a late opening the chance to report to the stage that is
  // gone.
  ASSERT_TRUE(h.settleFiles());
}

}  // namespace
