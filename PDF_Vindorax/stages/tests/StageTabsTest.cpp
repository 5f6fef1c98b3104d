// The stage tab controller: the stage and the sidebar follow the file count with their delays,
// a compression start shows the result stage, and the preview toggle switches to the comparison.
#include "StageTestSupport.h"

#include "shell/MainWindowController.h"
#include "shell/SplitViewItem.h"
#include "stages/FileStageTabViewController.h"
#include "widgets/WindowDraggableButton.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/settings/Settings.h>

#include <platform/NotificationCenter.h>

#include <QAction>

namespace stagetest {
namespace {

using Tabs = stages::FileStageTabViewController;

class StageTabs : public StageTest {
 protected:
  // Three listed files, with every delayed step of their intake run.
  void listThreeFiles() {
    ASSERT_TRUE(
        addFiles({harness().writePdf(QStringLiteral("a.pdf")), harness().writePdf(QStringLiteral("b.pdf")),
                  harness().writePdf(QStringLiteral("c.pdf"))}));
    clock().advance(1.0);
  }
  // Needs a list that is not empty, since last() has no element to return otherwise. After
  // listThreeFiles() it can be called three times.
  void removeOne() { files()->removeFiles({files()->files().last()}); }
};

// Goes from three files down to none, one removal per step. The tab must be right at once, the
// sidebar only after the delay of its step.
TEST_F(StageTabs, TheSidebarFollowsTheFileCountAfterItsDelay) {
  listThreeFiles();
  struct Step {
    const char* what;
    bool sidebarCollapsedBefore;
    int tab;       // selected at once
    double delay;  // of the sidebar step
    bool collapsedAfter;
  };
  const Step steps[] = {
      {"3 -> 2 files expand a collapsed sidebar", true, Tabs::resultStage,
       Tabs::kExpandForSeveralFilesSeconds, false},
      {"2 -> 1 file collapses an expanded sidebar", false, Tabs::resultStage,
       Tabs::kCollapseForOneFileSeconds, true},
      {"1 -> 0 files collapse the sidebar and show the drop stage", false, Tabs::dropStage,
       Tabs::kCollapseWhenEmptySeconds, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Puts the sidebar in the opposite of the expected end state, so that the step has something
    // to change.
    sidebar()->setCollapsed(step.sidebarCollapsedBefore);
    removeOne();
    EXPECT_EQ(tabs()->currentIndex(), step.tab);
    // Checks 2 ms before the delay and then 2 ms after it. This pins the moment of the change to a
    // window of 4 ms on the test clock.
    clock().advance(step.delay - 0.002);
    EXPECT_EQ(sidebar()->isCollapsed(), step.sidebarCollapsedBefore) << "too early";
    clock().advance(0.004);
    EXPECT_EQ(sidebar()->isCollapsed(), step.collapsedAfter);
  }
}

TEST_F(StageTabs, ASidebarStepForACountThatNoLongerHoldsIsDropped) {
  listThreeFiles();
  sidebar()->setCollapsed(true);
  removeOne();  // two files: the sidebar is to open in 0.1 s
  clock().advance(0.05);
  removeOne();  // one file before that
  // The clock is now at 0.25 s, past the 0.1 s at which the first removal's step was due. That
  // step was meant for two files, and one is left, so the sidebar must not end up open.
  clock().advance(0.2);
  EXPECT_TRUE(sidebar()->isCollapsed());
}

// Collapses the sidebar first, so that opening it by the setting is visible. After that the file
// count must no longer move the sidebar, though the tab still follows it to the drop stage.
TEST_F(StageTabs, WithoutAutomaticSidebarOnlyTurningTheSettingOffOpensIt) {
  listThreeFiles();
  sidebar()->setCollapsed(true);
  model::Settings().setShowSidebarAutomatically(false);
  EXPECT_FALSE(sidebar()->isCollapsed()) << "turning the setting off opens the sidebar at once";
  removeOne();
  removeOne();
  // Sets the open state explicitly before the last removal. An emptied list would collapse the
  // sidebar if the automatic setting were on.
  sidebar()->setCollapsed(false);
  removeOne();
  clock().advance(1.0);
  EXPECT_FALSE(sidebar()->isCollapsed());
  EXPECT_EQ(tabs()->currentIndex(), Tabs::dropStage);
  // The list is empty here, a count that collapses the sidebar when it is reached by a removal.
  // Changing the setting alone must not do so.
  model::Settings().setShowSidebarAutomatically(true);
  EXPECT_FALSE(sidebar()->isCollapsed()) << "turning it on changes nothing at once";
}

TEST_F(StageTabs, SeveralFilesInAnEmptyListLeaveTheDropStage) {
  listThreeFiles();
  // The list is not emptied: the drop stage is put up by hand over three listed files, and the
  // count change is reported directly. The switch must come without moving the clock.
  tabs()->setCurrentIndex(Tabs::dropStage);
  tabs()->fileCountDidChange();
  EXPECT_EQ(tabs()->currentIndex(), Tabs::resultStage);
}

TEST_F(StageTabs, ACompressionStartShowsTheResultStageUnlessTheComparisonIsShown) {
  listThreeFiles();
  model::CompressedPDFFile* variant = files()->files().first()->selectedCompressedFile();
  ASSERT_TRUE(variant);
  const QString started = QString::fromLatin1(model::RVCompressionHasStartedNotification);
  tabs()->setCurrentIndex(Tabs::dropStage);
  // Posting the notification by hand stands for a start, so no compression has to run. The tab is
  // checked right after, which requires the controller to react within the post.
  platform::NotificationCenter::defaultCenter().post(started, variant);
  EXPECT_EQ(tabs()->currentIndex(), Tabs::resultStage);
  tabs()->setCurrentIndex(Tabs::comparisonStage);
  platform::NotificationCenter::defaultCenter().post(started, variant);
  EXPECT_EQ(tabs()->currentIndex(), Tabs::comparisonStage);
}

// Calls the toggle directly and not through the button, so the button's checked state has to
// follow the stage shown.
TEST_F(StageTabs, ThePreviewToggleSwitchesBetweenResultAndComparison) {
  tabs()->togglePreviewStage();
  EXPECT_EQ(tabs()->currentIndex(), Tabs::dropStage) << "an empty list has nothing to compare";

  ASSERT_TRUE(addSimpleFile(QStringLiteral("a.pdf")));
  ASSERT_EQ(tabs()->currentIndex(), Tabs::resultStage);
  tabs()->togglePreviewStage();
  EXPECT_EQ(tabs()->currentIndex(), Tabs::comparisonStage);
  // The page's object name is compared as well as the index, so that a page placed at the wrong
  // index is noticed.
  EXPECT_EQ(tabs()->currentWidget()->objectName(), QLatin1String(Tabs::comparisonStageIdentifier));
  EXPECT_TRUE(window()->zoomLeevelToolbarItem()->isVisible());
  EXPECT_TRUE(window()->previewButton()->isChecked());
  tabs()->togglePreviewStage();
  EXPECT_EQ(tabs()->currentIndex(), Tabs::resultStage);
  EXPECT_EQ(tabs()->currentWidget()->objectName(), QLatin1String(Tabs::resultStageIdentifier));
  EXPECT_FALSE(window()->previewButton()->isChecked());
}

TEST_F(StageTabs, TheStageAreaIsRegisteredWhileShown) {
  ASSERT_EQ(window()->fileStageTabViewController(), tabs());
  // The pointer is kept because tabs() reads the window's registration, which is null between
  // hide() and show().
  stages::FileStageTabViewController* area = tabs();
  area->hide();
  EXPECT_EQ(window()->fileStageTabViewController(), nullptr);
  area->show();
  EXPECT_EQ(window()->fileStageTabViewController(), area);
}

}  // namespace
}  // namespace stagetest
