/*
 * Takes drags from other applications, reduces the dropped URLs to PDF files and reports to the
 * delegate, if there is one. After an accepted enter the delegate hears either an exit or a drop,
 * because performDrop reports an exit when nothing usable arrived; it can therefore undo there
 * what it did on enter. Apart from that, a moved left press drags the window and a double click
 * emits a signal.
 */
#include "shell/RVDropPDFFileView.h"

#include "widgets/WindowDraggableView.h"

#include <model/filelist/PdfFileCollector.h>
#include <model/settings/Settings.h>

#include <platform/Log.h>

#include <QDragEnterEvent>
#include <QMimeData>

namespace shell {

RVDropPDFFileView::RVDropPDFFileView(QWidget* parent) : widgets::ColoredBackgroundView(parent) {
  setAcceptDrops(true);
}

QList<QUrl> RVDropPDFFileView::collectFiles(const QList<QUrl>& dropped) {
  // The setting is read on each call, so a change applies from the next drop on.
  const model::Subfolders subfolders =
      model::Settings().OpenFilesInSubfolders() ? model::Subfolders::enter : model::Subfolders::skip;
  return model::collectPdfFiles(dropped, subfolders, QStringLiteral("ERROR #re823uj- "));
}

void RVDropPDFFileView::dragEnterEvent(QDragEnterEvent* event) {
  // A drag that began in this application (the result icon's copy, which lives in the private
  // temporary folder) is not taken back in.
  if (event->possibleActions() == Qt::IgnoreAction || event->source()) {
    event->ignore();
    return;
  }
  if (m_delegate) m_delegate->pdfFileViewDidEnter(this);
  // Copy is forced so that the source does not move its files away. The content is not examined
  // until performDrop.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void RVDropPDFFileView::dragLeaveEvent(QDragLeaveEvent* event) {
  if (m_delegate) m_delegate->pdfFileViewDidExit(this);
  event->accept();
}

bool RVDropPDFFileView::performDrop(const QMimeData* mime) {
  // Cleared first, so files() is empty after a failed drop instead of holding the previous one.
  m_files.clear();
  if (!mime || !mime->hasUrls()) {
    platform::log(QStringLiteral("Error MyNSView performDragOperation"));
    if (m_delegate) m_delegate->pdfFileViewDidExit(this);
    return false;
  }
  m_files = collectFiles(mime->urls());
  if (m_files.isEmpty()) {
    if (m_delegate) m_delegate->pdfFileViewDidExit(this);
    return false;
  }
  if (m_delegate) m_delegate->pdfFileViewDidDrop(this, m_files);
  return true;
}

void RVDropPDFFileView::dropEvent(QDropEvent* event) {
  if (!performDrop(event->mimeData())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void RVDropPDFFileView::mousePressEvent(QMouseEvent* event) {
  m_pressed = event->button() == Qt::LeftButton;
  widgets::ColoredBackgroundView::mousePressEvent(event);
}

void RVDropPDFFileView::mouseMoveEvent(QMouseEvent* event) {
  // A press that moves drags the window, as on its title bar.
  if (m_pressed && (event->buttons() & Qt::LeftButton)) {
    // Cleared before the drag starts, so one press starts at most one window drag.
    m_pressed = false;
    widgets::startWindowDrag(this);
  }
  widgets::ColoredBackgroundView::mouseMoveEvent(event);
}

void RVDropPDFFileView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Keeps a move during the second click from dragging the window.
  m_pressed = false;
  if (event->button() == Qt::LeftButton) Q_EMIT doubleClicked();
}

}  // namespace shell
