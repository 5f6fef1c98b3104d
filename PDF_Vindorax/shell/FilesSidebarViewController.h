// The left column of the main window: the list of added files with sorting, drops of PDF files,
// the row context menu, the Delete key and the animated removal of rows.
#pragma once

#include "shell/PDFVindoraxViewController.h"

#include <QList>

class QMenu;
class QToolButton;

namespace model {
class OriginalPDFFile;
}

namespace shell {

class FileRowDelegate;
class FilesTableView;

class FilesSidebarViewController : public PDFVindoraxViewController {
  Q_OBJECT
 public:
  explicit FilesSidebarViewController(QWidget* parent = nullptr);

  FilesTableView* tableView() const { return m_tableView; }
  QMenu* sortMenu() const { return m_sortMenu; }
  QMenu* contextMenu() const { return m_contextMenu; }
  QToolButton* preferencesButton() const { return m_preferencesButton; }

  // Fades the rows out, then removes the files from the list (at once without animations).
  void removeFilesAnimated(const QList<model::OriginalPDFFile*>& files);
  // Enables the row commands of the context menu only for a clicked row.
  void menuWillOpen();

 protected:
  void viewDidAppear() override;
  void viewDidDisappear() override;

 private:
  void connectToFileList();

  FilesTableView* m_tableView;
  FileRowDelegate* m_delegate;
  QMenu* m_sortMenu;
  QMenu* m_contextMenu;
  QToolButton* m_preferencesButton;
  QToolButton* m_sortButton;
  bool m_connected = false;
};

}  // namespace shell
