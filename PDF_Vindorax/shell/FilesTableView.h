// The sidebar's list of files: one row per file, a context menu also on empty space, the
// clicked row for targetObjects, and drops of PDF files.
#pragma once

#include <QListView>

namespace shell {

class FilesTableView : public QListView {
  Q_OBJECT
 public:
  explicit FilesTableView(QWidget* parent = nullptr);

  // The row of the last context click (or press); -1 for none or empty space.
  int clickedRow() const { return m_clickedRow; }
  void setContextMenu(QMenu* menu) { m_menu = menu; }

 Q_SIGNALS:
  // Accepted drops (the URLs as dropped, folders and other files included).
  void filesDropped(const QList<QUrl>& urls);
  void contextMenuWillOpen();
  void deletePressed();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool acceptAsCopy(QDropEvent* event);
  QMenu* m_menu = nullptr;
  int m_clickedRow = -1;
};

// A drag that carries at least one local file whose extension is "pdf" in any case.
bool dragCarriesPdfFile(const QMimeData* data);

}  // namespace shell
