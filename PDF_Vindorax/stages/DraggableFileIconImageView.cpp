/*
 * Lets the user drag, open or save the selected result through its icon. A press is remembered,
 * and a move far enough from it calls startDrag, which copies the result on a worker queue and
 * comes back to the main thread; there the selection and the mouse button are checked again before
 * runDrag offers the copy to a drop target. The gestures ask compressedFile for the current result
 * and canDragOut whether it may be used. m_copying keeps a second copy from starting while one is
 * being made.
 */
#include "stages/DraggableFileIconImageView.h"

#include "shell/AppActions.h"
#include "shell/AppDelegate.h"
#include "shell/DocumentIconPixmap.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/settings/Settings.h>

#include <platform/AppPaths.h>
#include <platform/FileOperations.h>
#include <platform/Log.h>
#include <platform/MainQueue.h>
#include <platform/UserDefaults.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QThreadPool>

namespace stages {

namespace {

constexpr int kDragImageSize = 128;

// Triggers the application's own action for the command, so the icon needs no open or save code.
// Nothing happens without an application delegate or an action for the command.
void sendCommand(shell::Command command) {
  if (shell::AppDelegate* delegate = shell::AppDelegate::shared())
    if (QAction* action = delegate->actions()->action(command)) action->trigger();
}

}  // namespace

DraggableFileIconImageView::DraggableFileIconImageView(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("draggableFileIconImageView"));
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(tr("Compressed file"));
}

// Only the first target counts when several files are selected. The answer can be null, for one
// when the controller is gone or has no targets, so callers must test it.
model::CompressedPDFFile* DraggableFileIconImageView::compressedFile() const {
  if (!m_filesArrayController) return nullptr;
  const QList<model::OriginalPDFFile*> targets = m_filesArrayController->targetFiles();
  return targets.isEmpty() ? nullptr : targets.first()->selectedCompressedFile();
}

// The original must still exist because startDrag takes the copy's name from it and runDrag its
// size. Null is allowed and gives false.
bool DraggableFileIconImageView::canDragOut(const model::CompressedPDFFile* variant) {
  return variant && variant->originalFile() && variant->hasBeenSuccessfulyCompressed() &&
         variant->state() == model::CompressionState::successful;
}

void DraggableFileIconImageView::setDocumentIcon(const model::DocumentIcon& icon) {
  m_icon = icon;
  update();
}

// The menu deletes itself when it closes, so a caller that pops it up need not free it.
QMenu* DraggableFileIconImageView::menu() {
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  //: menu item
  menu->addAction(tr("Open"), this, [] { sendCommand(shell::Command::openCompressedFile); });
  //: menu item
  menu->addAction(tr("Save"), this, [] { sendCommand(shell::Command::save); });
  //: menu item
  menu->addAction(tr("Save as copy…"), this, [] { sendCommand(shell::Command::saveAs); });
  return menu;
}

void DraggableFileIconImageView::paintEvent(QPaintEvent*) {
  const QPixmap pixmap = iconPixmap(std::min(width(), height()));
  if (pixmap.isNull()) return;
  QPainter painter(this);
  // Scaled into the view, keeping its proportions, so the icon follows the view's size.
  const QSizeF fitted = pixmap.deviceIndependentSize().scaled(QSizeF(size()), Qt::KeepAspectRatio);
  // Centres the scaled icon: a 128 by 96 pixmap in a 64 by 64 view is fitted to 64 by 48 and drawn
  // at (0, 8).
  const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

// The base class is not called here or in the other mouse handlers, so a mouse click does not
// press the button or make it emit clicked.
void DraggableFileIconImageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    m_pressed = true;
    m_pressPosition = event->position().toPoint();
  }
  event->accept();
}

void DraggableFileIconImageView::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pressed || !(event->buttons() & Qt::LeftButton)) return;
  // The distance is the sum of both axes: with a start distance of 10, a move by (6, 3) is still a
  // click and one by (6, 4) begins a drag.
  if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
    return;
  // Cleared first, so later moves of the same press cannot begin another drag.
  m_pressed = false;
  startDrag(true);
}

void DraggableFileIconImageView::mouseReleaseEvent(QMouseEvent* event) {
  m_pressed = false;
  event->accept();
}

// The second press of a double click arrives here instead of in mousePressEvent, so moving the
// mouse after it starts no drag.
void DraggableFileIconImageView::mouseDoubleClickEvent(QMouseEvent* event) {
  m_pressed = false;
  if (event->button() == Qt::LeftButton && canDragOut(compressedFile()))
    sendCommand(shell::Command::openCompressedFile);
  event->accept();
}

void DraggableFileIconImageView::contextMenuEvent(QContextMenuEvent* event) {
  // Accepted even when no menu follows, so the event does not go on to the parent.
  event->accept();
  if (!canDragOut(compressedFile())) return;
  menu()->popup(event->globalPos());
}

void DraggableFileIconImageView::beginDrag() {
  startDrag(false);
}

void DraggableFileIconImageView::startDrag(bool fromMouse) {
  model::CompressedPDFFile* variant = compressedFile();
  if (!canDragOut(variant) || m_copying) return;
  const QString folder = platform::AppPaths::newTemporaryPath(QString());
  const QString copy =
      folder.isEmpty() ? QString() : QDir(folder).filePath(variant->originalFile()->fullTitle());
  // The paths are read here, on the main thread, and handed over as strings: the result may be
  // destroyed while the worker copies, so the worker must not touch it.
  const QString source = variant->tmpFilePath();
  m_copying = true;
  QPointer<DraggableFileIconImageView> self(this);
  QPointer<model::CompressedPDFFile> guarded(variant);
  model::PDFFile::sharedFileOperationQueue()->start([self, guarded, folder, copy, source, fromMouse] {
    QString error;
    if (copy.isEmpty() || !QDir().mkpath(folder))
      error = QStringLiteral("no folder for the copy");
    else if (const platform::Result<> copied = platform::copyKeepingDates(source, copy); !copied)
      error = copied.error;
    platform::MainQueue::async([self, guarded, folder, copy, error, fromMouse] {
      // The test matters: a QDir made from an empty string means the current directory, which must
      // not be removed.
      const auto abandon = [folder] {
        if (!folder.isEmpty()) QDir(folder).removeRecursively();
      };
      if (!self) return abandon();
      // Cleared before the outcome is looked at, so a failed or dropped drag does not block the
      // next one.
      self->m_copying = false;
      if (!error.isEmpty()) {
        platform::log(QStringLiteral("ERROR: #3ijfKD2 ") + QUrl::fromLocalFile(copy).toString() +
                      QStringLiteral(" - ") + error);
        if (shell::AppDelegate* delegate = shell::AppDelegate::shared()) delegate->prompter().beep();
        abandon();
        Q_EMIT self->dragEnded(false);
        return;
      }
      // The selection or the result may have changed while the copy was made, or the button that
      // began the drag may have been let go.
      const bool released = fromMouse && !(QGuiApplication::mouseButtons() & Qt::LeftButton);
      if (!guarded || guarded != self->compressedFile() || !canDragOut(guarded) || released) {
        abandon();
        Q_EMIT self->dragEnded(false);
        return;
      }
      self->runDrag(guarded, copy);
    });
  });
}

QPixmap DraggableFileIconImageView::iconPixmap(int size) const {
  // A document without a thumbnail (one that could not be rendered) shows the generic icon.
  return shell::documentIconPixmap(m_icon.isNull() ? model::DocumentIcon::genericPDFIcon() : m_icon, size,
                                   devicePixelRatioF());
}

void DraggableFileIconImageView::runDrag(model::CompressedPDFFile* variant, const QString& copy) {
  m_lastDragCopy = copy;
  // Running the drag processes events, so the view or the result can be destroyed before it
  // returns; both are tested afterwards.
  QPointer<DraggableFileIconImageView> self(this);
  QPointer<model::CompressedPDFFile> guarded(variant);
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(copy)});
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  // A drag image cannot change its size on the way, so it has the size that still lets the
  // pointer see where it drops: the icon's own, at most kDragImageSize.
  const QPixmap pixmap = iconPixmap(std::min({width(), height(), kDragImageSize}));
  if (!pixmap.isNull()) {
    drag->setPixmap(pixmap);
    // Holds the image by its middle, in device-independent units: a 128 by 96 image gives (64,
    // 48).
    drag->setHotSpot(QPoint(int(pixmap.deviceIndependentSize().width() / 2),
                            int(pixmap.deviceIndependentSize().height() / 2)));
  }
  // Only a copy: the drop target must never take the file away from under the result.
  const Qt::DropActions offered = Qt::CopyAction;
  Qt::DropAction action;
  if (m_dragRunner) {
    action = m_dragRunner(drag, offered);
    delete drag;
  } else {
    // Qt owns the drag from here: the drop target may still ask it for the file after exec ends.
    action = drag->exec(offered, Qt::CopyAction);
  }
  if (!self) return;  // the window went away during the drag
  const bool copied = action == Qt::CopyAction;
  if (!copied) {
    // No target reads the copy.
    QDir(QFileInfo(copy).absolutePath()).removeRecursively();
  } else if (guarded && canDragOut(guarded)) {
    // Both sizes are read after the drag, so a result that has gone or is no longer successful is
    // not counted, although dragEnded still reports the copy.
    model::recordStatistics(platform::UserDefaults::standard(), guarded->originalFile()->fileSize(),
                            guarded->fileSize());
  }
  Q_EMIT dragEnded(copied);
}

}  // namespace stages
