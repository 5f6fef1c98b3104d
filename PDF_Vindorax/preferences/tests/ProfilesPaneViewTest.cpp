// The settings window and its profiles pane: the tabs, the buttons' states, the commands through
// the buttons and the panels, the reset question, and the editor shown only with a selection.
#include "UiTestSupport.h"

#include "preferences/AppSettingsWindowController.h"
#include "preferences/CompressionProfileSettingsViewController.h"
#include "preferences/CompressionProfilesPreferencesViewController.h"
#include "preferences/PDVXPreferencesTabViewController.h"

#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/preferences/ProfileEditorController.h>
#include <model/profiles/CompressionProfile.h>
#include <model/profiles/CompressionProfilesArrayController.h>
#include <model/profiles/ProfileStoreContext.h>

#include <platform/NotificationCenter.h>
#include <platform/PropertyList.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace {

using preferences::CompressionProfilesPreferencesViewController;
using preferences::PDVXPreferencesTabViewController;
using uitest::AppHarness;

// Drives the profiles pane of the settings window inside a launched application. ProfilesTab
// launches the harness, opens the tab and keeps the pane and its list controller. A test then
// changes the selection in that list, clicks buttons found by object name or calls the pane's
// commands directly, and reads the result back from the list, the pane's widgets and the files.
// Panels and questions go to the harness's prompter, which answers from values set beforehand and
// records what was asked, so an answer must be set before the click that needs it.
QStringList titles(model::CompressionProfilesArrayController* list) {
  QStringList out;
  for (const model::CompressionProfile* p : list->profiles()) out << p->title();
  return out;
}

// The settings window open at the profiles tab.
struct ProfilesTab {
  // The window has to be shown before the pointers are taken from it. Both are borrowed, so the
  // harness is declared before the tab in each test and outlives it.
  explicit ProfilesTab(AppHarness& h) : harness(h) {
    h.launch();
    h.app().showCompressionProfilesPreferences();
    pane = h.app().appSettingsWindowController()->tabView()->profilesPane();
    list = pane->compressionProfilesArrayController();
  }
  // The lookup matches the class as well as the object name: a tool button is not found here, nor
  // a push button by tool(). A miss gives null, and the callers click without checking, so
  // renaming a button in the pane means renaming it here.
  QPushButton* button(const char* name) { return pane->findChild<QPushButton*>(QString::fromLatin1(name)); }
  QToolButton* tool(const char* name) { return pane->findChild<QToolButton*>(QString::fromLatin1(name)); }

  AppHarness& harness;
  CompressionProfilesPreferencesViewController* pane;
  model::CompressionProfilesArrayController* list;
};

// Compares object names, which double as the identifiers passed to selectTab, so a renamed or
// reordered page fails here.
TEST(SettingsWindow, TabsInOrderWithTheUpdateTabLast) {
  AppHarness h;
  h.launch();
  PDVXPreferencesTabViewController* tabs = h.app().appSettingsWindowController()->tabView();
  QStringList identifiers;
  for (int i = 0; i < tabs->count(); ++i) identifiers << tabs->widget(i)->objectName();
  EXPECT_EQ(identifiers,
            (QStringList{QStringLiteral("GeneralSettings"), QStringLiteral("CompressionProfiles"),
                         QStringLiteral("AutomationSettings"), QStringLiteral("SoftwareUpdate")}));
  // An identifier outside the four gives a null icon, and selecting it reports false.
  EXPECT_TRUE(PDVXPreferencesTabViewController::iconForIdentifier(QStringLiteral("Other")).isNull());
  EXPECT_FALSE(h.app().appSettingsWindowController()->selectTab(QStringLiteral("Other")));
}

TEST(ProfilesPaneView, TheButtonsAndTheEditorFollowTheSelection) {
  AppHarness h;
  ProfilesTab tab(h);
  EXPECT_EQ(tab.pane->profileSettingsContainerView()->currentIndex(), 0);  // nothing selected
  EXPECT_FALSE(tab.pane->moveUpButton()->isEnabled());
  EXPECT_FALSE(tab.pane->moveDownButton()->isEnabled());
  EXPECT_FALSE(tab.pane->deleteButton()->isEnabled());
  // The first of three rows has nothing above it, so moving up stays disabled while moving down
  // and deleting become possible.
  tab.list->setSelectionIndex(0);
  EXPECT_EQ(tab.pane->profileSettingsContainerView()->currentIndex(), 1);
  EXPECT_FALSE(tab.pane->moveUpButton()->isEnabled());
  EXPECT_TRUE(tab.pane->moveDownButton()->isEnabled());
  EXPECT_TRUE(tab.pane->deleteButton()->isEnabled());
  // The editor must show the very object the list holds, compared by pointer, not a copy with
  // equal values.
  EXPECT_EQ(tab.pane->profileSettings()->editorController()->shownProfile(), tab.list->profileAt(0));
  // With all three rows selected a delete would empty the list, so the button is disabled although
  // there is a selection.
  tab.list->setSelectedObjects(tab.list->arrangedObjects());
  EXPECT_FALSE(tab.pane->deleteButton()->isEnabled());  // one must stay
  // Calling the command directly goes around the disabled button. The command has to keep the rule
  // itself: it beeps once and all three profiles stay.
  tab.pane->removeCompressionProfile();
  EXPECT_EQ(h.prompter().beeps, 1);
  EXPECT_EQ(tab.list->rowCount(), 3);
}

TEST(ProfilesPaneView, AddDuplicateMoveAndRemoveThroughTheButtons) {
  AppHarness h;
  ProfilesTab tab(h);
  const QString medium = QStringLiteral("Medium Compression"), strong = QStringLiteral("Strong Compression"),
                light = QStringLiteral("Light Compression");
  // The new profile goes to the end of the three that a launch starts with, under the title
  // "untitled".
  tab.tool("addCompressionProfile")->click();
  EXPECT_EQ(titles(tab.list), (QStringList{medium, strong, light, QStringLiteral("untitled")}));
  // Duplicating works on the selection, so row 0 is chosen first. Its copy lands at the end of the
  // list, not beside the original.
  tab.list->setSelectionIndex(0);
  tab.tool("duplicateButton")->click();
  EXPECT_EQ(titles(tab.list).last(), QStringLiteral("Medium Compression copy"));
  // Row 1 is the strong profile. Moving it up swaps it with the medium one at row 0, and only
  // those first two titles are compared.
  tab.list->setSelectionIndex(1);
  tab.tool("moveUpButton")->click();
  EXPECT_EQ(titles(tab.list).mid(0, 2), (QStringList{strong, medium}));
  QObject observer;
  int announced = 0;
  platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(model::CompressionProfileWillBeDeletedNotification), &observer,
      [&](QObject*) { ++announced; });
  // Three profiles, one added and one duplicated make five, so this selects row 4, the copy.
  // Deleting it must announce exactly one deletion and leave four, without asking a question.
  tab.list->setSelectionIndex(tab.list->rowCount() - 1);
  tab.tool("deleteButton")->click();
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(tab.list->rowCount(), 4);
  EXPECT_TRUE(h.prompter().alerts.isEmpty());
}

TEST(ProfilesPaneView, RemovingAProfileBringsTheListedFilesInLine) {
  AppHarness h;
  ProfilesTab tab(h);
  model::FilesArrayController* files = h.app().filesArrayController();
  // One listed file gets a compressed version for each of the three profiles. That takes time,
  // hence the wait before anything is looked up.
  files->addFiles({QUrl::fromLocalFile(h.writePdf(QStringLiteral("a.pdf")))});
  ASSERT_TRUE(h.settleFiles());
  model::CompressionProfile* light = tab.list->profileAt(2);
  ASSERT_NE(files->fileAt(0)->compressedFile(light), nullptr);
  tab.list->setSelectionIndex(2);
  tab.pane->removeCompressionProfile();
  ASSERT_TRUE(h.settleFiles());
  // The pointer to the removed profile serves only as a key here; the test does not read the
  // profile through it. Two compressed files remain for the two profiles left.
  EXPECT_EQ(files->fileAt(0)->compressedFile(light), nullptr);
  EXPECT_EQ(files->fileAt(0)->compressedFiles().size(), 2);
}

TEST(ProfilesPaneView, ExportAndImportGoThroughThePanels) {
  AppHarness h;
  ProfilesTab tab(h);
  // A slash cannot stand in a file name, so the name proposed in the save panel has a hyphen in
  // its place: "Scans 50/50" becomes "Scans 50-50.pdvxcp".
  tab.list->profileAt(0)->setTitle(QStringLiteral("Scans 50/50"));
  // Rows 0 and 2 are selected and row 1 is left out, so an export that ignored the selection would
  // write three entries instead of two.
  tab.list->setSelectedObjects({tab.list->objectAt(0), tab.list->objectAt(2)});
  const QString path = h.path(QStringLiteral("mine.pdvxcp"));
  h.prompter().nextSavePanel = QUrl::fromLocalFile(path);
  tab.button("exportCompressionProfile")->click();
  ASSERT_EQ(h.prompter().savePanels.size(), 1);
  EXPECT_EQ(h.prompter().savePanels.first().proposedName, QStringLiteral("Scans 50-50.pdvxcp"));
  const auto read = platform::PropertyList::readFile(path);
  ASSERT_TRUE(read.ok) << read.error.toStdString();
  EXPECT_EQ(read.value.toList().size(), 2);

  h.prompter().nextOpenPanel = {QUrl::fromLocalFile(path)};
  tab.button("importCompressionProfile")->click();
  // The two imported profiles are added to the three already there, even though those include the
  // profiles they were exported from.
  EXPECT_EQ(tab.list->rowCount(), 5);
  EXPECT_EQ(tab.list->profileAt(4)->rank(), 1002);

  // A cancelled panel does nothing.
  h.prompter().nextOpenPanel = {};
  tab.button("importCompressionProfile")->click();
  EXPECT_EQ(tab.list->rowCount(), 5);
  // The folder does not exist, so writing fails after the panel was accepted. The single alert
  // also shows that the cancelled import before it raised none.
  h.prompter().nextSavePanel = QUrl::fromLocalFile(h.path(QStringLiteral("missing/folder/x.pdvxcp")));
  tab.button("exportCompressionProfile")->click();
  ASSERT_EQ(h.prompter().alerts.size(), 1);
  EXPECT_EQ(h.prompter().alerts.first().message,
            QStringLiteral("The compression profiles could not be exported."));
}

TEST(ProfilesPaneView, ResetAsksFirstAndThenLeavesTheFactoryProfiles) {
  AppHarness h;
  ProfilesTab tab(h);
  // A fourth profile makes the outcome visible: the count stays at four after Cancel and falls
  // back to the three factory titles after the confirmed reset.
  tab.pane->addCompressionProfile();
  // The returned number is the index of the chosen button: 1 cancels and 0 confirms.
  h.prompter().answer = [](const shell::AlertRequest&) { return 1; };  // Cancel
  tab.button("resetCompressionProfiles")->click();
  EXPECT_EQ(tab.list->rowCount(), 4);
  h.prompter().answer = [](const shell::AlertRequest&) { return 0; };
  tab.button("resetCompressionProfiles")->click();
  EXPECT_EQ(titles(tab.list),
            (QStringList{QStringLiteral("Medium Compression"), QStringLiteral("Strong Compression"),
                         QStringLiteral("Light Compression")}));
  // The reset is already saved when the click returns. The two alerts are the two questions, one
  // for each click, with no failure message among them.
  EXPECT_FALSE(h.app().managedObjectContext()->hasChanges());
  EXPECT_EQ(h.prompter().alerts.size(), 2);
}

TEST(ProfilesPaneView, LeavingThePaneCommitsAndClearsTheSelection) {
  AppHarness h;
  ProfilesTab tab(h);
  tab.list->setSelectionIndex(0);
  h.clock().advance(0.2);
  // The profile is changed directly rather than through the editor, and nothing saves it here, so
  // closing the window has to do so.
  tab.list->profileAt(0)->setStripThumbnails(true);
  h.app().appSettingsWindowController()->window()->close();
  EXPECT_FALSE(h.app().managedObjectContext()->hasChanges());
  EXPECT_TRUE(tab.list->selectedObjects().isEmpty());
}

}  // namespace
