// The file icon of the result stage. It stands for the selected file's selected result: dragged
// out of the window it copies the result there (named like the original), a double click opens
// it, and its context menu opens or saves it. Only a successful result can be dragged, opened or
// saved from here.
#pragma once

#include <model/documents/DocumentIcon.h>
#include <model/filelist/FilesArrayController.h>

namespace model {
class CompressedPDFFile;
}

#include <QAbstractButton>
#include <QPointer>

#include <functional>

class QDrag;
class QMenu;

namespace stages {

// Main thread. Linux has no file promises: when a drag begins, the result is copied (off the
// main thread) into a fresh folder of its own in the private temporary folder, under the
// original's file name, and the drag offers that file for copying only. The copy exists before
// the drag offers it; the drop target chooses what to do when its folder already holds a file of
// that name. The statistics count a drag once the target reports that it copied the file.
class DraggableFileIconImageView : public QAbstractButton {
  Q_OBJECT
 public:
  explicit DraggableFileIconImageView(QWidget* parent = nullptr);

  model::FilesArrayController* filesArrayController() const { return m_filesArrayController; }
  void setFilesArrayController(model::FilesArrayController* controller) {
    m_filesArrayController = controller;
  }
  // The selected result of the first targeted file, looked up afresh; none without one.
  model::CompressedPDFFile* compressedFile() const;
  // A drag, a double click or the menu act only on a result that was compressed successfully.
  static bool canDragOut(const model::CompressedPDFFile* variant);

  void setDocumentIcon(const model::DocumentIcon& icon);
  model::DocumentIcon documentIcon() const { return m_icon; }

  // A new menu each time: "Open", "Save", "Save as copy…", sent to the application's commands.
  QMenu* menu();

  // Runs the drag with the actions it offers and answers the action the target took; tests
  // replace QDrag::exec here.
  using DragRunner = std::function<Qt::DropAction(QDrag* drag, Qt::DropActions offered)>;
  void setDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }
  // Starts the drag of the current result (as a mouse drag does): the copy is made first, then
  // the drag runs. Nothing happens for a result that cannot be dragged out.
  void beginDrag();
  // The copy the last drag offered; empty before the first.
  QString lastDragCopy() const { return m_lastDragCopy; }

 Q_SIGNALS:
  // A drag ended: copied tells whether the target made a copy (and the statistics counted it).
  void dragEnded(bool copied);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Makes the copy, then runs the drag; a drag begun by the mouse is dropped when the button was
  // let go before the copy was ready.
  void startDrag(bool fromMouse);
  void runDrag(model::CompressedPDFFile* variant, const QString& copy);
  QPixmap iconPixmap(int size) const;

  QPointer<model::FilesArrayController> m_filesArrayController;
  model::DocumentIcon m_icon;
  DragRunner m_dragRunner;
  QPoint m_pressPosition;
  bool m_pressed = false;
  bool m_copying = false;  // a drag's copy is being made
  QString m_lastDragCopy;
};

}  // namespace stages
