// The drop stage and the drop feedback: the double click, the hint's fade-in, the ring with its
// corners and the content's dimming, and the restore after a drop.
#include "StageTestSupport.h"

#include "shell/RVDropPDFFileView.h"
#include "shell/SplitViewItem.h"
#include "stages/FeedbackFocusRingView.h"
#include "stages/FileCompressionResultStageViewController.h"
#include "stages/FileDropStageViewController.h"
#include "stages/FileStageTabViewController.h"
#include "stages/OriginalFileViewDelegateController.h"

#include <model/filelist/FilesArrayController.h>
#include <model/settings/Settings.h>

#include <QPainterPath>
#include <QTest>

namespace stagetest {
namespace {

using stages::FeedbackFocusRingView;
using stages::OriginalFileViewDelegateController;

// Both helpers go through the drop stage. The result stage has a feedback controller of its own,
// so a test of that stage must fetch it there and not use feedback().
class DropStage : public StageTest {
 protected:
  OriginalFileViewDelegateController* feedback() {
    return dropStage()->originalPDFFileViewDelegateController();
  }
  QList<FeedbackFocusRingView*> rings() {
    // Rings are direct children of the drop view; searching deeper could count widgets that do not
    // belong to this view's own feedback.
    return dropStage()->dropView()->findChildren<FeedbackFocusRingView*>(QString(),
                                                                         Qt::FindDirectChildrenOnly);
  }
};

TEST_F(DropStage, OnlyADoubleClickShowsTheOpenPanel) {
  const QString file = harness().writePdf(QStringLiteral("chosen.pdf"));
  // The answer is prepared before the single click, so a panel wrongly opened by that click would
  // add the file and be noticed.
  harness().prompter().nextOpenPanel = {QUrl::fromLocalFile(file)};
  QWidget* view = dropStage()->dropView();
  QTest::mouseClick(view, Qt::LeftButton);
  processEvents();
  // A file may be waiting to be added or already listed, so both counts must be zero to show that
  // the click started nothing.
  EXPECT_EQ(files()->remainingFilesToAdd().size() + files()->files().size(), 0);
  QTest::mouseDClick(view, Qt::LeftButton);
  ASSERT_TRUE(settle([this] { return files()->files().size() == 1; }));
}

TEST_F(DropStage, TheHintFadesInAfterTheStageAppears) {
  // Listing a file leads to the result stage and removing it leads back, so the drop stage appears
  // anew and its hint starts again from zero.
  ASSERT_TRUE(addSimpleFile(QStringLiteral("a.pdf")));
  files()->removeAllFiles();
  ASSERT_EQ(tabs()->currentIndex(), stages::FileStageTabViewController::dropStage);
  EXPECT_EQ(dropStage()->hintOpacity(), 0.0);
  // Checks both sides of the delay: 0.01 seconds before it the hint is still hidden, and the next
  // step of 0.02 ends 0.01 seconds after it.
  clock().advance(stages::FileDropStageViewController::kHintDelaySeconds - 0.01);
  EXPECT_EQ(dropStage()->hintOpacity(), 0.0);
  clock().advance(0.02);
  EXPECT_EQ(dropStage()->hintOpacity(), 1.0);
}

TEST_F(DropStage, ADragShowsOneRingOverTheStageAndDimsTheContent) {
  shell::RVDropPDFFileView* view = dropStage()->dropView();
  feedback()->pdfFileViewDidEnter(view);
  // A second enter must not stack another ring, since one exit has to clear everything.
  feedback()->pdfFileViewDidEnter(view);  // entered twice without leaving in between
  ASSERT_EQ(rings().size(), 1);
  EXPECT_TRUE(feedback()->dragIsInView());
  EXPECT_DOUBLE_EQ(feedback()->contentOpacity(), OriginalFileViewDelegateController::kDimmedOpacity);
  EXPECT_EQ(rings().first()->geometry(), view->rect());
  // No new enter follows the resize, so the ring has to react to the view's change of size by
  // itself.
  view->resize(view->width() + 40, view->height() - 30);
  EXPECT_EQ(rings().first()->geometry(), view->rect()) << "the ring follows the view's bounds";

  feedback()->pdfFileViewDidExit(view);
  EXPECT_TRUE(rings().isEmpty());
  EXPECT_FALSE(feedback()->dragIsInView());
  EXPECT_DOUBLE_EQ(feedback()->contentOpacity(), 1.0);
}

TEST_F(DropStage, TheRingRoundsTheBottomCornersBesideCollapsedPanesWithoutStatusBar) {
  shell::RVDropPDFFileView* view = dropStage()->dropView();
  struct Case {
    bool statusbar;
    bool sidebarCollapsed;
    bool bottomLeft;
    bool bottomRight;  // the side inspector starts collapsed
  };
  // A bottom corner is rounded only when there is no status bar and the pane on its side is
  // collapsed. The inspector stays collapsed throughout, so the right corner depends on the status
  // bar alone: the second case opens the sidebar and loses just the left one, the third shows the
  // status bar and loses both.
  for (const Case& c :
       {Case{false, true, true, true}, Case{false, false, false, true}, Case{true, true, false, false}}) {
    SCOPED_TRACE(testing::Message() << "status bar " << c.statusbar << ", sidebar collapsed "
                                    << c.sidebarCollapsed);
    model::Settings().setShowStatusbar(c.statusbar);
    sidebar()->setCollapsed(c.sidebarCollapsed);
    // Entering comes after the settings and the pane have changed, and the exit at the end of the
    // pass removes the ring, so each case is judged on a ring of its own.
    feedback()->pdfFileViewDidEnter(view);
    ASSERT_EQ(rings().size(), 1);
    EXPECT_EQ(rings().first()->bottomLeftRoundedCorner(), c.bottomLeft);
    EXPECT_EQ(rings().first()->bottomRightRoundedCorner(), c.bottomRight);
    feedback()->pdfFileViewDidExit(view);
  }
}

TEST(FeedbackFocusRingPath, OnlyTheBottomCornersAreRoundedInWidgetCoordinates) {
  const QRectF r(0, 0, 400, 300);
  const QPainterPath rounded = FeedbackFocusRingView::ringPath(r, true, true);
  const QPainterPath square = FeedbackFocusRingView::ringPath(r, false, false);
  // y grows downwards: the bottom corners lie at the largest y.
  for (const QPointF& corner : {QPointF(1, 299), QPointF(399, 299)}) {
    // The point lies one unit in from both edges. A circular arc leaves it outside once its radius
    // exceeds about 3.4, because its distance from the arc's centre, 1.41 × (radius − 1), is then
    // larger than the radius.
    EXPECT_FALSE(rounded.contains(corner));
    EXPECT_TRUE(square.contains(corner));
  }
  for (const QPointF& corner : {QPointF(1, 1), QPointF(399, 1)}) EXPECT_TRUE(rounded.contains(corner));
  // The flags go right corner first, then left, so false, true rounds only the bottom left.
  // Passing different values is what would reveal the two being swapped.
  const QPainterPath onlyLeft = FeedbackFocusRingView::ringPath(r, false, true);
  EXPECT_FALSE(onlyLeft.contains(QPointF(1, 299)));
  EXPECT_TRUE(onlyLeft.contains(QPointF(399, 299)));
  // The arcs meet the straight edges: the rounded outline still touches every edge's middle.
  EXPECT_EQ(rounded.boundingRect(), r);
}

TEST_F(DropStage, ADropRestoresTheDropStageAfterAPauseAndAddsTheFiles) {
  shell::RVDropPDFFileView* view = dropStage()->dropView();
  feedback()->pdfFileViewDidEnter(view);
  const QString file = harness().writePdf(QStringLiteral("dropped.pdf"));
  feedback()->pdfFileViewDidDrop(view, {QUrl::fromLocalFile(file)});
  // The ring and the drag flag go at the moment of the drop, while the dimming stays until the
  // pause has passed.
  EXPECT_TRUE(rings().isEmpty());
  EXPECT_FALSE(feedback()->dragIsInView());
  EXPECT_DOUBLE_EQ(feedback()->contentOpacity(), OriginalFileViewDelegateController::kDimmedOpacity);
  // Stops 0.01 seconds short of the pause, still dimmed; the following 0.02 seconds carry the
  // clock past it.
  clock().advance(OriginalFileViewDelegateController::kRestoreAfterDropSeconds - 0.01);
  EXPECT_DOUBLE_EQ(feedback()->contentOpacity(), OriginalFileViewDelegateController::kDimmedOpacity);
  clock().advance(0.02);
  EXPECT_DOUBLE_EQ(feedback()->contentOpacity(), 1.0);
  ASSERT_TRUE(settle([this] { return files()->files().size() == 1; }));
  // The first listed file takes the window from the drop stage to the result stage.
  EXPECT_EQ(tabs()->currentIndex(), stages::FileStageTabViewController::resultStage);
}

TEST_F(DropStage, TheResultStageRestoresItsContentAtOnceAfterADrop) {
  // The result stage needs a listed file to show, which is why two files are expected after the
  // drop below.
  ASSERT_TRUE(addSimpleFile(QStringLiteral("a.pdf")));
  stages::FileCompressionResultStageViewController* stage = resultStage();
  OriginalFileViewDelegateController* resultFeedback = stage->originalPDFFileViewDelegateController();
  // This flag sets the result stage apart: its content is restored by an animation right after the
  // drop, not after the pause used on the drop stage.
  EXPECT_TRUE(resultFeedback->animateTransitionAfterDrop());
  resultFeedback->pdfFileViewDidEnter(stage->dropView());
  resultFeedback->pdfFileViewDidDrop(stage->dropView(),
                                     {QUrl::fromLocalFile(harness().writePdf(QStringLiteral("b.pdf")))});
  // Without animations the animated restore lands at once.
  EXPECT_DOUBLE_EQ(resultFeedback->contentOpacity(), 1.0);
  ASSERT_TRUE(settle([this] { return files()->files().size() == 2; }));
}

}  // namespace
}  // namespace stagetest
