// The main window: the profiles pop-up, the save buttons' titles, the inspector switch, the
// status bar's recount and its badge, and the sidebar's removal and context menu.
#include "UiTestSupport.h"

#include "inspector/SideInspectorTabViewController.h"
#include "preferences/AppSettingsWindowController.h"
#include "shell/AppActions.h"
#include "shell/FilesSidebarViewController.h"
#include "shell/FilesTableView.h"
#include "shell/MainSplitViewController.h"
#include "shell/MainWindowController.h"
#include "shell/RVMainWindow.h"
#include "shell/StatusbarViewController.h"
#include "stages/FileStageTabViewController.h"
#include "widgets/Animations.h"
#include "widgets/ProfilesPopUpButton.h"
#include "widgets/RVSegmentedControl.h"
#include "widgets/WindowDraggableButton.h"

#include <model/application/DockTile.h>
#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/profiles/CompressionProfile.h>
#include <model/profiles/ProfileStoreContext.h>
#include <model/settings/Settings.h>

#include <platform/Formatters.h>
#include <platform/NotificationCenter.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>

namespace {

using uitest::AppHarness;

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    widgets::setAnimationsEnabled(false);
    h.launch();
    window = h.app().mainWindowController();
    popUp = window->compressionProfilesPopUpButton();
  }
  void TearDown() override { widgets::setAnimationsEnabled(true); }
  QStringList items() const {
    QStringList titles;
    for (int i = 0; i < popUp->count(); ++i) titles << popUp->itemText(i);
    return titles;
  }
  model::OriginalPDFFile* addFile(const QString& name, int padding = 20000) {
    h.app().filesArrayController()->addFiles({QUrl::fromLocalFile(h.writePdf(name, padding))});
    EXPECT_TRUE(h.settleFiles());
    for (model::OriginalPDFFile* file : h.app().filesArrayController()->files())
      if (file->fullTitle() == name) return file;
    return nullptr;
  }

  AppHarness h;
  shell::MainWindowController* window = nullptr;
  widgets::ProfilesPopUpButton* popUp = nullptr;
};

TEST_F(MainWindowTest, ThePopUpListsTheProfilesByRankUnderEditAndShowsTheDefault) {
  EXPECT_EQ(items(),
            (QStringList{QStringLiteral("Edit"), QString(), QStringLiteral("Medium Compression"),
                         QStringLiteral("Strong Compression"), QStringLiteral("Light Compression")}));
  EXPECT_EQ(popUp->currentText(), QStringLiteral("Medium Compression"));
  EXPECT_EQ(popUp->itemData(0, widgets::ProfilesPopUpButton::TagRole).toInt(),
            widgets::ProfilesPopUpButton::editItemTag);
}

TEST_F(MainWindowTest, ChoosingAProfileShowsItsVariantAndOpeningTheMenuShowsTheSizes) {
  model::OriginalPDFFile* file = addFile(QStringLiteral("a.pdf"));
  ASSERT_TRUE(file);
  h.app().filesArrayController()->setSelectedObjects({file});
  popUp->setCurrentIndex(3);
  Q_EMIT popUp->activated(3);
  ASSERT_TRUE(file->selectedCompressedFile());
  EXPECT_EQ(file->selectedCompressedFile()->compressionProfile()->title(),
            QStringLiteral("Strong Compression"));
  ASSERT_TRUE(h.settleFiles());
  h.clock().advance(0.1);
  EXPECT_EQ(popUp->currentText(), QStringLiteral("Strong Compression"));

  window->menuWillOpen();
  EXPECT_EQ(popUp->itemText(3), file->selectedCompressedFile()->menuTitle());
  EXPECT_NE(popUp->itemText(3), QStringLiteral("Strong Compression"));
  window->menuDidClose();
  window->rebuildCompressionProfilesMenu();
  EXPECT_EQ(popUp->itemText(3), QStringLiteral("Strong Compression"));
}

TEST_F(MainWindowTest, EditOpensTheProfilesAndThePopUpGoesBackToTheProfile) {
  window->menuWillOpen();
  popUp->setCurrentIndex(0);
  Q_EMIT popUp->activated(0);
  window->menuDidClose();
  EXPECT_TRUE(h.app().appSettingsWindowController()->window()->isVisible());
  h.clock().advance(0.01);
  EXPECT_EQ(popUp->currentText(), QStringLiteral("Medium Compression"));
}

TEST_F(MainWindowTest, ARenamedProfileShowsAtOnceADeletedOneAfter0_11Seconds) {
  model::ProfileStoreContext& context = *h.app().managedObjectContext();
  model::CompressionProfile* strong = context.fetchProfiles().value(1);
  strong->setTitle(QStringLiteral("Tiny"));
  EXPECT_EQ(popUp->itemText(3), QStringLiteral("Tiny"));
  platform::NotificationCenter::defaultCenter().post(
      QString::fromLatin1(model::CompressionProfileWillBeDeletedNotification), strong);
  context.deleteProfile(strong);
  EXPECT_EQ(popUp->count(), 5);
  h.clock().advance(0.11);
  EXPECT_EQ(popUp->count(), 4);
}

TEST_F(MainWindowTest, ShiftTurnsTheSaveButtonsIntoSaveAsAndSaveAll) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
  QCoreApplication::sendEvent(window->window(), &press);
  EXPECT_EQ(window->saveButton()->text(), QStringLiteral("Save as…"));
  EXPECT_EQ(window->saveAsButton()->text(), QStringLiteral("Save all"));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
  QCoreApplication::sendEvent(window->window(), &release);
  EXPECT_EQ(window->saveButton()->text(), QStringLiteral("Save"));
  EXPECT_EQ(window->saveAsButton()->text(), QStringLiteral("Save as…"));
}

TEST_F(MainWindowTest, TheSegmentOfTheShownPaneHidesTheInspector) {
  ASSERT_TRUE(window->fileStageTabViewController());
  shell::SplitViewItem* item = window->fileStageTabViewController()->sideInspectorTabViewSplitViewItem();
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->isCollapsed());
  model::Settings settings;
  window->switchInspectorView(1);
  EXPECT_FALSE(item->isCollapsed());
  EXPECT_EQ(
      window->fileStageTabViewController()->sideInspectorTabViewController()->selectedTabViewItemIndex(), 1);
  EXPECT_TRUE(settings.SideInspectorIsVisable());
  EXPECT_EQ(settings.SideInspectorSelectedItem(), 1);
  window->switchInspectorView(1);
  EXPECT_TRUE(item->isCollapsed());
  EXPECT_FALSE(settings.SideInspectorIsVisable());
  EXPECT_EQ(settings.SideInspectorSelectedItem(), -1);
  // Collapsed by other means: no segment stays chosen.
  window->switchInspectorView(0);
  EXPECT_EQ(window->inspectorSegmentedControl()->selectedSegment(), 0);
  item->setCollapsed(true);
  EXPECT_EQ(window->inspectorSegmentedControl()->selectedSegment(), -1);
}

TEST_F(MainWindowTest, TheStatusbarFollowsItsSettingBothWays) {
  shell::SplitViewItem* item = window->mainSplitViewController()->statusbarSplitViewItem();
  EXPECT_TRUE(item->isCollapsed());
  h.app().actions()->action(shell::Command::toggleStatusbar)->trigger();
  EXPECT_TRUE(model::Settings().ShowStatusbar());
  EXPECT_FALSE(item->isCollapsed());
  item->setCollapsed(true);
  EXPECT_FALSE(model::Settings().ShowStatusbar());
}

TEST_F(MainWindowTest, TheStatusBarCountsTheFilesAndTheirSavings) {
  shell::StatusbarViewController* bar = window->mainSplitViewController()->statusbarViewController();
  bar->updateStatus();
  EXPECT_EQ(bar->leftStatusTextField()->text(), QString());
  model::OriginalPDFFile* file = addFile(QStringLiteral("a.pdf"), 40000);
  ASSERT_TRUE(file && file->selectedCompressedFile());
  ASSERT_EQ(file->selectedCompressedFile()->state(), model::CompressionState::successful);
  h.clock().advance(0.01);
  const model::CompressedPDFFile* best = file->bestCompressedFile();
  ASSERT_TRUE(best);
  const double reduction = 1.0 - double(best->fileSize()) / double(file->fileSize());
  EXPECT_EQ(bar->leftStatusTextField()->text(),
            QStringLiteral("1 file, ") + platform::percentReduceString(reduction));
  EXPECT_EQ(bar->centeredStatusTextField()->text(), QString());
  QEvent enter(QEvent::Enter);
  QCoreApplication::sendEvent(bar, &enter);
  h.clock().advance(0.01);
  EXPECT_EQ(bar->leftStatusTextField()->text(),
            QStringLiteral("1 file, ") + platform::byteCountString(file->fileSize() - best->fileSize()));
}

TEST_F(MainWindowTest, TheRecountLeavesTheBetaMarkAndOneTimerDrivesTheDots) {
  model::DockTile* tile = h.app().dockTile();
  tile->setMark(QStringLiteral("BETA"));
  shell::StatusbarViewController* bar = window->mainSplitViewController()->statusbarViewController();
  bar->updateStatus();
  EXPECT_EQ(tile->badgeLabel(), QStringLiteral("BETA"));

  model::OriginalPDFFile* file = addFile(QStringLiteral("a.pdf"));
  ASSERT_TRUE(file);
  model::CompressedPDFFile* variant = file->selectedCompressedFile();
  ASSERT_TRUE(variant);
  // A compression that runs: the badge shows the dots, advancing every 0.25 s.
  variant->setState(model::CompressionState::waitingForCompressionToBegin);
  variant->setState(model::CompressionState::compressing);
  bar->updateStatus();
  EXPECT_TRUE(bar->dockIconBadgeAnimationIsRunning());
  EXPECT_TRUE(tile->badgeLabel().startsWith(QLatin1Char('.')));
  const int start = bar->numberOfDotsInBadgeAnimation();
  bar->updateStatus();  // a second start does not start a second chain
  for (int step = 1; step <= 4; ++step) {
    h.clock().advance(0.25);
    EXPECT_EQ(bar->numberOfDotsInBadgeAnimation(), (start + step) % 4) << step;
  }
  variant->setState(model::CompressionState::failed);
  bar->updateStatus();
  EXPECT_EQ(tile->badgeLabel(), QStringLiteral("BETA"));
}

TEST_F(MainWindowTest, DeleteRemovesTheTargetedFilesAndAnnouncesEach) {
  model::OriginalPDFFile* a = addFile(QStringLiteral("a.pdf"));
  model::OriginalPDFFile* b = addFile(QStringLiteral("b.pdf"));
  ASSERT_TRUE(a && b);
  model::FilesArrayController* files = h.app().filesArrayController();
  files->setSelectedObjects({a});
  int announced = 0;
  QObject context;
  platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(model::RVCompressionStateHasChangedNotification), &context, [&](QObject* object) {
        if (object == a) ++announced;
      });
  shell::FilesTableView* table = window->sidebarViewController()->tableView();
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(table, &del);
  ASSERT_EQ(files->files().size(), 1);
  EXPECT_EQ(files->files().first(), b);
  EXPECT_EQ(announced, 1);
}

TEST_F(MainWindowTest, TheContextMenuEnablesItsFileCommandsOnlyForAClickedRow) {
  model::OriginalPDFFile* a = addFile(QStringLiteral("a.pdf"));
  ASSERT_TRUE(a);
  shell::FilesSidebarViewController* sidebar = window->sidebarViewController();
  QAction* remove = h.app().actions()->action(shell::Command::removeFile);
  h.app().filesArrayController()->setSelectedObjects({a});
  sidebar->menuWillOpen();
  EXPECT_FALSE(remove->isEnabled()) << "no row was clicked";
}

}  // namespace
