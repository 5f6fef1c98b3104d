// The metadata inspector's view over its model (rows, header, reading line, tool buttons) and its
// pane, which refreshes the shared model from the selection while it is shown.
#include "UiTestSupport.h"

#include "inspector/InformationInspectorView.h"
#include "inspector/InformationInspectorViewController2.h"
#include "inspector/InformationView.h"
#include "inspector/SideInspectorTabViewController.h"
#include "shell/MainWindowController.h"
#include "shell/SplitViewItem.h"
#include "stages/FileStageTabViewController.h"
#include "widgets/Animations.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/inspector/InspectorProperties.h>
#include <model/settings/Settings.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

namespace {

using inspector::InformationInspectorView;
using inspector::InformationView;
using model::InspectorProperties;

// The rows the view shows (those not hidden; the view itself may be hidden), by label.
QStringList shownRows(const InformationInspectorView& view) {
  QStringList rows;
  // isVisible() would be false for every row of a view that is never put on screen; isHidden()
  // still tells whether the row itself was hidden.
  for (const InformationView* row : view.rows())
    if (!row->isHidden()) rows << row->title() + QStringLiteral("=") + row->value();
  return rows;
}

// Asks whether the widget would show if top were shown, so it works without opening a window. A
// hidden ancestor between the two also makes it false.
bool shown(const QWidget* widget, const QWidget* top) {
  return widget->isVisibleTo(top);
}

TEST(InspectorView, ShowsOnlyTheRowsWithAValueInTheirOrder) {
  widgets::setAnimationsEnabled(false);
  // A model of its own, not the shared one, so no value from another test can show up in the rows.
  InspectorProperties properties;
  InformationInspectorView view(&properties);
  ASSERT_EQ(view.rows().size(), 16);
  QStringList titles;
  for (const InformationView* row : view.rows()) titles << row->title();
  EXPECT_EQ(titles, (QStringList{"File name", "File size", "Page count", "Image count", "Annotation count",
                                 "Average image resolution", "Minimum image resolution",
                                 "Maximum image resolution", "Title", "Author", "Subject", "Keywords",
                                 "Producer", "Creator", "Creation date", "Modification date"}));
  // Nothing has been set yet, so all 16 rows are hidden.
  EXPECT_EQ(shownRows(view), QStringList());

  properties.setFileNameTextField(QStringLiteral("report"));
  // Zero is a value like any other; only "-" hides a row.
  properties.setPageCountTextField(QStringLiteral("0"));
  properties.setTitleTextField(QString());  // an empty entry is a value
  // Author is index 9 counted from 0, the row whose text format is checked below. Read as markup,
  // the tags would vanish from the label.
  properties.setAuthorNameTextField(QStringLiteral("<b>Ada</b>"));
  // Set last but expected before Title: the order comes from the rows, not from the order of the
  // setters.
  properties.setMaxImageResolutionTextField(QStringLiteral("300 dpi"));
  EXPECT_EQ(shownRows(view),
            (QStringList{"File name=report", "Page count=0", "Maximum image resolution=300 dpi",
                         "Title=", "Author=<b>Ada</b>"}));
  // Verbatim, never markup.
  EXPECT_EQ(view.rows()[9]->findChild<QLabel*>(QStringLiteral("value"))->textFormat(), Qt::PlainText);
  // A row that was already showing must go away again when its value is taken back.
  properties.setPageCountTextField(QStringLiteral("-"));
  EXPECT_FALSE(shownRows(view).contains(QStringLiteral("Page count=0")));
}

TEST(InspectorView, TheReadingLineAndTheToolsFollowTheModel) {
  InspectorProperties properties;
  InformationInspectorView view(&properties);
  EXPECT_FALSE(shown(view.readingLine(), &view));
  for (const QToolButton* button : view.toolButtons()) EXPECT_FALSE(button->isEnabled());
  // Reads are counted, not flagged: two begun and one ended leave 2 - 1 = 1, so the reading line
  // must stay. The last lowering further down brings the count to 0 and hides it.
  properties.raiseNumberOfPropertyFetshes();
  properties.raiseNumberOfPropertyFetshes();
  properties.lowerNumberOfPropertyFetshes();
  // This is the only tool setting the test changes, yet all three buttons are expected to be
  // enabled by it.
  properties.setExportImagesButtonIsEnabled(true);
  QStringList texts;
  for (const QToolButton* button : view.toolButtons()) {
    EXPECT_TRUE(button->isEnabled());
    texts << button->text();
  }
  EXPECT_EQ(texts, (QStringList{"Extract Images", "Extract Text", "Convert to Bitmap"}));
  // The line belongs to the facts, which show only while files are selected.
  EXPECT_FALSE(shown(view.header(), &view));
  // Checked against the line's direct parent, because the hidden facts around it would make the
  // answer false for the whole view.
  EXPECT_TRUE(view.readingLine()->isVisibleTo(view.readingLine()->parentWidget()));
  properties.lowerNumberOfPropertyFetshes();
  EXPECT_FALSE(view.readingLine()->isVisibleTo(view.readingLine()->parentWidget()));
}

// Starts the application with two listed PDFs and finds the pane through the main window. The pane
// works on the shared model, so the tests change the selection in the file list and read the
// outcome from the model and the view.
class InspectorPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    widgets::setAnimationsEnabled(false);
    // Switched off before any file is added, so that no compression starts by itself and changes a
    // file's state during a test.
    model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(false);
    h.launch();
    files = h.app().filesArrayController();
    files->addFiles({QUrl::fromLocalFile(h.writePdf(QStringLiteral("a.pdf"))),
                     QUrl::fromLocalFile(h.writePdf(QStringLiteral("b.pdf"), 30000))});
    ASSERT_TRUE(h.settleFiles());
    ASSERT_EQ(files->rowCount(), 2);
    window = h.app().mainWindowController();
    auto* tabs = window->fileStageTabViewController()->sideInspectorTabViewController();
    pane = qobject_cast<inspector::InformationInspectorViewController2*>(tabs->widget(0));
    // A fatal failure in SetUp() skips the test body, so the tests can use pane and view without
    // checking them.
    ASSERT_TRUE(pane);
    view = pane->informationInspectorView();
  }
  // The animation switch is global, so it is turned on again for the tests that follow.
  void TearDown() override { widgets::setAnimationsEnabled(true); }
  model::OriginalPDFFile* file(int row) const { return files->fileAt(row); }
  // Call it after the selection has changed: with no read begun the count is 0 and it succeeds at
  // once. False means the reads did not end, so callers assert the result.
  bool readsDone() {
    return h.settle([] { return InspectorProperties::shared().numberOfPropertyFetshes() == 0; });
  }

  uitest::AppHarness h;
  model::FilesArrayController* files = nullptr;
  shell::MainWindowController* window = nullptr;
  inspector::InformationInspectorViewController2* pane = nullptr;
  InformationInspectorView* view = nullptr;
};

TEST_F(InspectorPaneTest, RefreshesOnSelectionChangesOnlyWhileShown) {
  InspectorProperties& properties = InspectorProperties::shared();
  files->setSelectedObjects({file(0)});
  // Collapsed (as the inspector starts): nothing is read.
  shell::SplitViewItem* item = window->fileStageTabViewController()->sideInspectorTabViewSplitViewItem();
  ASSERT_TRUE(item->isCollapsed());
  EXPECT_NE(properties.fileNameTextField(), file(0)->title());

  // Opening the pane must pick up the selection made while it was collapsed.
  window->switchInspectorView(0);
  ASSERT_FALSE(item->isCollapsed());
  EXPECT_EQ(properties.fileNameTextField(), file(0)->title());  // at once, as it appears
  EXPECT_EQ(view->header()->text(), QStringLiteral("Original File Metadata"));
  ASSERT_TRUE(readsDone());
  // Unlike the file name, the page count comes from reading the document, so it is checked only
  // after the reads are done.
  EXPECT_EQ(properties.pageCountTextField(), QStringLiteral("1"));
  EXPECT_FALSE(view->readingLine()->isVisible());
  EXPECT_TRUE(view->toolButtons().first()->isEnabled());

  files->setSelectedObjects({file(0), file(1)});
  EXPECT_EQ(view->header()->text(), QStringLiteral("Metadata Of 2 Files"));
  ASSERT_TRUE(readsDone());
  // Page counts add up over the selection, 1 + 1 = 2, while a file name has no total and falls
  // back to "-".
  EXPECT_EQ(properties.pageCountTextField(), QStringLiteral("2"));
  EXPECT_EQ(properties.fileNameTextField(), QStringLiteral("-"));
  EXPECT_FALSE(shownRows(*view).join(',').contains(QStringLiteral("File name")));

  files->setSelectedObjects({});
  EXPECT_FALSE(view->header()->isVisible());
  EXPECT_FALSE(view->toolButtons().first()->isEnabled());

  window->switchInspectorView(0);  // collapses the inspector
  ASSERT_TRUE(item->isCollapsed());
  files->setSelectedObjects({file(1)});
  // Still the 0 left by the emptied selection: while collapsed, the pane does not pass the new one
  // to the model.
  EXPECT_EQ(properties.numberOfSelceedFiles(), 0);
  window->switchInspectorView(0);
  EXPECT_EQ(properties.fileNameTextField(), file(1)->title());
}

TEST_F(InspectorPaneTest, TheToolsFollowAPasswordLearnedAfterTheRefresh) {
  window->switchInspectorView(0);
  files->setSelectedObjects({file(0)});
  ASSERT_TRUE(readsDone());
  EXPECT_TRUE(view->toolButtons().first()->isEnabled());
  // As when the working copy turns out to be protected: the selected variant's state changes.
  file(0)->setIsOwnerPasswordProtected(true);
  // The protection flag is set before this state change, so a refresh caused by the change already
  // finds it. There is no wait afterwards: the button must be disabled by the time the call
  // returns.
  file(0)->selectedCompressedFile()->setState(model::CompressionState::passwordProtected);
  EXPECT_FALSE(view->toolButtons().first()->isEnabled());
  EXPECT_EQ(InspectorProperties::shared().pageCountTextField(), QStringLiteral("1"));  // from the cache
}

TEST_F(InspectorPaneTest, TheToolButtonsSendTheirCommands) {
  window->switchInspectorView(0);
  files->setSelectedObjects({file(0)});
  ASSERT_TRUE(readsDone());
  // In the order of the buttons, since the loop pairs command and button by index.
  const shell::Command commands[] = {shell::Command::exportImages, shell::Command::exportText,
                                     shell::Command::convertToBitmap};
  for (int i = 0; i < 3; ++i) {
    // The spy must exist before the click, or the signal would be missed. A new one per round
    // starts again from 0, so exactly one signal is expected each time.
    QSignalSpy triggered(h.app().actions()->action(commands[i]), &QAction::triggered);
    h.prompter().holdAlerts = true;  // a command that is not there yet only tells so
    view->toolButtons()[i]->click();
    EXPECT_EQ(triggered.count(), 1) << i;
  }
}

}  // namespace
