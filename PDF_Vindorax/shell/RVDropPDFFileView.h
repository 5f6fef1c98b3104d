// A view that takes dropped PDF files and folders and hands the PDF files in them to its
// delegate; the root view of the drop and result stages.
#pragma once

#include "widgets/ColoredBackgroundView.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QUrl>

class QMimeData;

namespace shell {

class RVDropPDFFileView;

// What the view tells about a drag; every method is optional.
class RVDropPDFFileViewDelegate {
 public:
  virtual ~RVDropPDFFileViewDelegate() = default;
  virtual void pdfFileViewDidEnter(RVDropPDFFileView* view) { Q_UNUSED(view); }
  virtual void pdfFileViewDidExit(RVDropPDFFileView* view) { Q_UNUSED(view); }
  virtual void pdfFileViewDidDrop(RVDropPDFFileView* view, const QList<QUrl>& files) {
    Q_UNUSED(view);
    Q_UNUSED(files);
  }
};

class RVDropPDFFileView : public widgets::ColoredBackgroundView {
  Q_OBJECT
 public:
  explicit RVDropPDFFileView(QWidget* parent = nullptr);

  // The PDF files of the last drop.
  QList<QUrl> files() const { return m_files; }
  QPoint lastDragLocation() const { return m_lastDragLocation; }
  void setLastDragLocation(const QPoint& location) { m_lastDragLocation = location; }
  // Not owned; the delegate must outlive the view or be cleared.
  void setDelegate(RVDropPDFFileViewDelegate* delegate) { m_delegate = delegate; }
  RVDropPDFFileViewDelegate* delegate() const { return m_delegate; }

  // Collects the PDF files of a drop: folders are walked (subfolders by setting), PDF files in
  // any letter case are kept. Empty when nothing fits.
  static QList<QUrl> collectFiles(const QList<QUrl>& dropped);
  // Takes the drop's files: true (and the delegate gets them) when a PDF file was among them;
  // false (and the delegate hears that the drag left) otherwise.
  bool performDrop(const QMimeData* mime);

 Q_SIGNALS:
  void doubleClicked();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QList<QUrl> m_files;
  QPoint m_lastDragLocation;
  RVDropPDFFileViewDelegate* m_delegate = nullptr;
  bool m_pressed = false;
};

}  // namespace shell
