// The profile editor's widgets: the tab buttons, controls that edit the shown profile, Save and
// Cancel, a store that refuses, and the editor of the main window following the shown variant.
#include "UiTestSupport.h"

#include "inspector/SideInspectorTabViewController.h"
#include "preferences/CompressionProfileSettingsViewController.h"
#include "shell/MainWindowController.h"
#include "stages/FileStageTabViewController.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/preferences/ProfileEditorController.h>
#include <model/profiles/CompressionProfile.h>
#include <model/profiles/CompressionProfilesArrayController.h>
#include <model/profiles/ProfileStoreContext.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>

namespace {

using preferences::CompressionProfileSettingsViewController;
using uitest::AppHarness;

// An editor as the settings window embeds it, shown on its own.
struct EmbeddedEditor {
  // Follows the order in which a settings pane brings the editor up: its role first, then the
  // profiles, then showing it and telling it that it appeared. Showing matters to the tests too,
  // because isVisible() of a child stays false while its window is hidden.
  explicit EmbeddedEditor(AppHarness& h) : profiles(h.app().managedObjectContext()) {
    editor.setIsPartOfPreferences(true);
    editor.setCompressionProfilesArrayController(&profiles);
    editor.show();
    editor.embeddingPaneDidAppear();
  }
  // Pairs with embeddingPaneDidAppear() and runs while both members are still alive.
  ~EmbeddedEditor() { editor.embeddingPaneDidDisappear(); }
  // Finds a control by object name and type; null when either does not match.
  template <typename T>
  T* control(const char* name) {
    return editor.findChild<T*>(QString::fromLatin1(name));
  }

  // Declared before the editor, which is given a pointer to it, and therefore destroyed after it.
  model::CompressionProfilesArrayController profiles;
  CompressionProfileSettingsViewController editor;
};

TEST(ProfileEditorView, TheTabButtonsShowOnePageAndTheShownOneStaysOn) {
  AppHarness h;
  h.launch();
  EmbeddedEditor e(h);
  e.profiles.setSelectionIndex(0);
  const QList<QAbstractButton*> buttons = e.editor.tabButtons();
  ASSERT_EQ(buttons.size(), 4);
  EXPECT_TRUE(buttons[0]->isChecked());
  // A plain checkable button would switch itself off on a second click; the shown page's button
  // has to stay on.
  buttons[0]->click();  // the page already shown
  EXPECT_TRUE(buttons[0]->isChecked());
  EXPECT_EQ(e.editor.tabView()->currentIndex(), 0);
  buttons[2]->click();
  EXPECT_EQ(e.editor.tabView()->currentIndex(), 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(buttons[i]->isChecked(), i == 2) << i;
  EXPECT_FALSE(e.editor.horizontalLine()->isVisible());
}

TEST(ProfileEditorView, ControlsEditTheShownProfileAndSaveOrCancelFollow) {
  AppHarness h;
  h.launch();
  EmbeddedEditor e(h);
  e.profiles.setSelectionIndex(1);  // Strong Compression
  model::CompressionProfile* strong = e.profiles.profileAt(1);
  // Selecting a profile is followed by a step of the clock in these tests, so that delayed work of
  // the editor is done before its controls are read.
  h.clock().advance(0.2);
  auto* quality = e.control<QSlider>("imageQuality");
  auto* resolution = e.control<QSpinBox>("imageResolution");
  ASSERT_TRUE(quality && resolution && e.editor.colorConversionPopUp());
  EXPECT_EQ(quality->value(), 50);
  EXPECT_EQ(resolution->value(), 72);
  EXPECT_EQ(e.editor.titleTextField()->text(), QStringLiteral("Strong Compression"));
  EXPECT_FALSE(e.editor.saveButtonsStackView()->isVisible());

  quality->setValue(40);
  // The slider counts in hundredths of the stored value: 40 on the slider is 0.4 in the profile.
  EXPECT_FLOAT_EQ(strong->imageQuality(), 0.4f);
  EXPECT_TRUE(e.editor.saveButtonsStackView()->isVisible());
  e.editor.colorConversionPopUp()->setCurrentIndex(3);
  // Setting the index from code does not emit activated, which Qt sends only for a choice by the
  // user, so the test sends it itself.
  Q_EMIT e.editor.colorConversionPopUp()->activated(3);
  EXPECT_EQ(strong->colorConversion(), 3u);
  e.control<QCheckBox>("stripThumbnails")->click();
  EXPECT_TRUE(strong->stripThumbnails());
  auto* author = e.control<QLineEdit>("customAuthor");
  // The custom author can be typed only while removeAuthor is checked.
  EXPECT_FALSE(author->isEnabled());
  e.control<QCheckBox>("removeAuthor")->click();
  EXPECT_TRUE(author->isEnabled());

  // One cancel takes back the slider, the pop-up and both check boxes together, and the author
  // field is disabled again as a result.
  e.editor.cancelChanges();
  EXPECT_FALSE(e.editor.saveButtonsStackView()->isVisible());
  EXPECT_EQ(quality->value(), 50);
  EXPECT_FALSE(e.control<QCheckBox>("stripThumbnails")->isChecked());
  EXPECT_FALSE(author->isEnabled());
  EXPECT_EQ(e.editor.colorConversionPopUp()->currentData().toUInt(), 0u);

  resolution->setValue(96);
  // Unlike typing, setText emits neither textEdited nor editingFinished, and the new title is
  // expected in the profile only after the save.
  e.editor.titleTextField()->setText(QStringLiteral("Small"));
  e.editor.recompressFilesWithUpdatedProfiles();
  // No pending changes in the context means that the edits were written, not merely hidden along
  // with the buttons.
  EXPECT_FALSE(h.app().managedObjectContext()->hasChanges());
  EXPECT_EQ(strong->title(), QStringLiteral("Small"));
  EXPECT_FALSE(e.editor.saveButtonsStackView()->isVisible());
}

TEST(ProfileEditorView, ShowingAValueDoesNotChangeIt) {
  AppHarness h;
  h.launch();
  EmbeddedEditor e(h);
  model::CompressionProfile* medium = e.profiles.profileAt(0);
  // A quality of 0.425 would be 42.5 on the slider and a resolution of 72.5 falls between two
  // whole numbers of the spin box. A control that wrote its rounded value back while being filled
  // would change the profile.
  medium->setImageQuality(0.425f);  // between two steps of the slider
  medium->setImageResolution(72.5f);
  // Saved first, so that any unsaved change found at the end comes from showing the profile.
  ASSERT_TRUE(h.app().managedObjectContext()->save().ok);
  e.profiles.setSelectionIndex(0);
  h.clock().advance(0.2);
  EXPECT_FLOAT_EQ(medium->imageQuality(), 0.425f);
  EXPECT_FLOAT_EQ(medium->imageResolution(), 72.5f);
  EXPECT_FALSE(medium->hasUnsavedChanges());
}

TEST(ProfileEditorView, AStoreThatRefusesIsToldOnce) {
  AppHarness h;
  h.launch();
  EmbeddedEditor e(h);
  e.profiles.setSelectionIndex(0);
  h.clock().advance(0.2);
  {
    // A second connection to the application's own store file adds a trigger that makes every
    // update of a profile fail with the text "full", which the alert must pass on.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("refuse"));
    db.setDatabaseName(h.app().managedObjectContext()->storePath());
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON CompressionProfile BEGIN SELECT RAISE(ABORT, 'full'); END")));
  }
  // Qt wants a connection removed only when no database or query object uses it any more, hence
  // the block around them.
  QSqlDatabase::removeDatabase(QStringLiteral("refuse"));
  e.control<QSpinBox>("imageResolution")->setValue(100);
  // Starting from row 0, this leaves the edited profile twice, first for row 1 and at the end for
  // row 1 again, yet a single alert may appear.
  for (int row : {1, 2, 0, 1}) {
    e.profiles.setSelectionIndex(row);
    h.clock().advance(0.2);
  }
  ASSERT_EQ(h.prompter().alerts.size(), 1);
  EXPECT_EQ(h.prompter().alerts.first().message,
            QStringLiteral("The compression profiles could not be saved."));
  EXPECT_TRUE(h.prompter().alerts.first().informativeText.contains(QStringLiteral("full")));
}

TEST(ProfileEditorView, InTheMainWindowItFollowsTheShownVariantAndSaveRestartsIt) {
  AppHarness h;
  h.launch();
  const QString pdf = h.writePdf(QStringLiteral("report.pdf"));
  model::FilesArrayController* files = h.app().filesArrayController();
  files->addFiles({QUrl::fromLocalFile(pdf)});
  // Waits until the added file has been compressed; the state checked further down depends on it.
  ASSERT_TRUE(h.settleFiles());
  shell::MainWindowController* window = h.app().mainWindowController();
  window->showWindow();
  files->setSelectionIndex(0);
  window->switchInspectorView(1);
  auto* inspector = window->fileStageTabViewController()->sideInspectorTabViewController();
  // The cast gives null if the inspector shows some other view, which the assertion turns into a
  // clear stop.
  auto* editor = qobject_cast<CompressionProfileSettingsViewController*>(inspector->currentWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->isPartOfPreferences());
  EXPECT_EQ(editor->tabView()->width(), CompressionProfileSettingsViewController::tabViewWidth);

  model::OriginalPDFFile* file = files->fileAt(0);
  model::CompressedPDFFile* shown = file->selectedCompressedFile();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(editor->editorController()->shownProfile(), shown->compressionProfile());
  EXPECT_EQ(shown->state(), model::CompressionState::successful);

  // Another variant in the profiles pop-up: the editor follows.
  model::CompressionProfile* light = h.app().managedObjectContext()->fetchProfiles().at(2);
  file->setSelectedCompressedFile(file->compressedFile(light));
  EXPECT_EQ(editor->editorController()->shownProfile(), light);
  // The light variant has to be finished before the edit, so that the compressing state seen below
  // can only come from the save.
  ASSERT_TRUE(h.settleFiles());
  editor->findChild<QSpinBox*>(QStringLiteral("imageResolution"))->setValue(200);
  editor->recompressFilesWithUpdatedProfiles();
  // Read directly after the save, before the files settle, because the state is a passing one.
  EXPECT_EQ(file->compressedFile(light)->state(), model::CompressionState::compressing);
  ASSERT_TRUE(h.settleFiles());
  EXPECT_EQ(file->compressedFile(light)->state(), model::CompressionState::successful);
}

}  // namespace
