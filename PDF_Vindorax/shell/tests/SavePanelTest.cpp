// The save panel of the file commands: its tag field, its accessory view below the dialog's
// controls, and the file type a typed name gets.
#include "shell/SavePanel.h"
#include "shell/SavePanelAccessoryView.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// These cases build the save panel from one shared request and read it back through its getters
// and child widgets, so no dialog is ever shown. The request carries a proposed name, a pdf
// suffix, a tag and a factory for the accessory view; the panel calls the factory with the parent
// for the new view. The last case builds the accessory view alone.
shell::SavePanelRequest pdfPanel(const QString& folder) {
  shell::SavePanelRequest request;
  request.title = QStringLiteral("Save");
  request.proposedName = QStringLiteral("Report -compressed.pdf");
  request.nameFilter = QStringLiteral("PDF files (*.pdf *.PDF)");
  request.defaultSuffix = QStringLiteral("pdf");
  // The URL names a file inside the folder, yet the panel has to open in the folder itself.
  request.directory = QUrl::fromLocalFile(folder + QStringLiteral("/Report.pdf"));
  request.showsTagField = true;
  request.tags = {QStringLiteral("Work")};
  request.accessory = [](QWidget* parent) -> QWidget* {
    return new shell::SavePanelAccessoryView(2, QStringLiteral("Document Viewer"), parent);
  };
  return request;
}

TEST(SavePanelTest, ItStartsInTheOriginalsFolderWithItsTagsAndTheAfterSaveChoice) {
  QTemporaryDir dir;
  shell::SavePanel panel(nullptr, pdfPanel(dir.path()));
  // Canonical paths are compared because the temporary folder may be reached through a symbolic
  // link.
  EXPECT_EQ(QDir(panel.directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
  auto* tags = panel.findChild<QLineEdit*>(QStringLiteral("tagField"));
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->text(), QStringLiteral("Work"));
  // Split at the commas this gives " Work", " Blue ", an empty part and " Work"; trimming, then
  // dropping the empty part and the repeat, leaves Work and Blue.
  tags->setText(QStringLiteral(" Work, Blue ,, Work"));
  EXPECT_EQ(panel.tags(), (QStringList{QStringLiteral("Work"), QStringLiteral("Blue")}));

  auto* accessory = qobject_cast<shell::SavePanelAccessoryView*>(panel.accessoryView());
  ASSERT_TRUE(accessory);
  EXPECT_TRUE(panel.isAncestorOf(accessory));
  EXPECT_TRUE(accessory->afterSaveOpenInViewerButton()->isChecked());
  EXPECT_EQ(accessory->afterSaveOpenInViewerButton()->text(), QStringLiteral("Open in Document Viewer"));
  QSignalSpy chosen(accessory, &shell::SavePanelAccessoryView::afterSaveActionChosen);
  accessory->afterSaveRevealInFinder()->click();
  ASSERT_EQ(chosen.size(), 1);
  // The view was built with action 2, so the 1 comes from the click, both in the signal and in
  // checkedAction().
  EXPECT_EQ(chosen.first().first().toInt(), 1);
  EXPECT_EQ(accessory->checkedAction(), 1);
}

TEST(SavePanelTest, ANameTypedWithAnotherFileTypeGetsPdfAdded) {
  QTemporaryDir dir;
  struct Case {
    QString typed;
    QString saved;
  };
  // A foreign suffix is kept and pdf added behind it; a pdf suffix in any case, such as .PDF,
  // counts as present.
  for (const Case& c : {Case{QStringLiteral("notes.txt"), QStringLiteral("notes.txt.pdf")},
                        Case{QStringLiteral("plain"), QStringLiteral("plain.pdf")},
                        Case{QStringLiteral("Upper.PDF"), QStringLiteral("Upper.PDF")}}) {
    shell::SavePanel panel(nullptr, pdfPanel(dir.path()));
    panel.selectFile(c.typed);
    panel.accept();
    ASSERT_EQ(panel.selectedFiles().size(), 1);
    EXPECT_EQ(QFileInfo(panel.selectedFiles().first()).fileName(), c.saved) << c.typed.toStdString();
  }
}

TEST(SavePanelTest, WithoutAViewerNameTheThirdChoiceKeepsItsTitle) {
  shell::SavePanelAccessoryView view(0, QString());
  EXPECT_TRUE(view.afterSaveDoNothingButton()->isChecked());
  // The button text may hold a mnemonic mark, which is no part of the title.
  EXPECT_EQ(view.afterSaveOpenInViewerButton()->text().remove(QLatin1Char('&')),
            QStringLiteral("Open in default PDF viewer"));
}

}  // namespace
