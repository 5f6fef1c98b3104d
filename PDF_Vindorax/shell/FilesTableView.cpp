#include "shell/FilesTableView.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>

namespace shell {

bool dragCarriesPdfFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).suffix().toLower() == QLatin1String("pdf"))
      return true;
  return false;
}

FilesTableView::FilesTableView(QWidget* parent) : QListView(parent) {
  setObjectName(QStringLiteral("filesTableView"));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setUniformItemSizes(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  setDefaultDropAction(Qt::CopyAction);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void FilesTableView::mousePressEvent(QMouseEvent* event) {
  m_clickedRow = -1;
  QListView::mousePressEvent(event);
}

void FilesTableView::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex index = indexAt(event->pos());
  m_clickedRow = index.isValid() ? index.row() : -1;
  if (m_menu) {
    Q_EMIT contextMenuWillOpen();
    m_menu->exec(event->globalPos());
  }
  // The row counts as clicked only for the commands of this menu.
  m_clickedRow = -1;
}

void FilesTableView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) {
    Q_EMIT deletePressed();
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

// Accepts a drag that carries a PDF file, always as a copy: the list only refers to the files. A
// drag out of this application (the result icon's copy in the private temporary folder) is not
// taken back in.
bool FilesTableView::acceptAsCopy(QDropEvent* event) {
  if (event->source() || !dragCarriesPdfFile(event->mimeData())) {
    event->ignore();
    return false;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

void FilesTableView::dragEnterEvent(QDragEnterEvent* event) {
  acceptAsCopy(event);
}

void FilesTableView::dragMoveEvent(QDragMoveEvent* event) {
  acceptAsCopy(event);
}

void FilesTableView::dropEvent(QDropEvent* event) {
  if (acceptAsCopy(event)) Q_EMIT filesDropped(event->mimeData()->urls());
}

void FilesTableView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  if (currentIndex().isValid() && selectionModel() && selectionModel()->isSelected(currentIndex()))
    scrollTo(currentIndex());
}

}  // namespace shell
