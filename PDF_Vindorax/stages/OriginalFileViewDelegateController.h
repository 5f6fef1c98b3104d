// The drop feedback of the drop and result stages: while a drag hovers, the stage's content dims
// and a focus ring marks the drop area; a drop restores the content and hands the files to the
// file list.
#pragma once

#include "shell/RVDropPDFFileView.h"
#include "shell/SplitViewItem.h"
#include "widgets/Fading.h"

#include <model/filelist/FilesArrayController.h>

#include <QObject>
#include <QPointer>

class QGraphicsOpacityEffect;

namespace stages {

class FeedbackFocusRingView;

// Main thread; lives as long as its stage.
class OriginalFileViewDelegateController : public QObject, public shell::RVDropPDFFileViewDelegate {
  Q_OBJECT
 public:
  // The delays and durations of the feedback.
  static constexpr double kRestoreAfterDropSeconds = 1.0;
  static constexpr int kRestoreAnimationMs = 1000;
  static constexpr double kDimmedOpacity = 0.2;

  // contentView dims during a drag; its parent is the drop view the ring is laid over.
  OriginalFileViewDelegateController(model::FilesArrayController* filesArrayController, QWidget* contentView,
                                     QObject* parent = nullptr);

  void setFilesArrayController(model::FilesArrayController* controller) {
    m_filesArrayController = controller;
  }
  bool dragIsInView() const { return m_dragIsInView; }
  bool animateTransitionAfterDrop() const { return m_animateTransitionAfterDrop; }
  void setAnimateTransitionAfterDrop(bool animate) { m_animateTransitionAfterDrop = animate; }
  // The window's split items, which decide the ring's rounded bottom corners.
  void setInspectorSplitViewItem(shell::SplitViewItem* item) { m_inspectorSplitViewItem = item; }
  void setSidebarSplitViewItem(shell::SplitViewItem* item) { m_sidebarSplitViewItem = item; }
  // Takes both from the split view controller that encloses widget, when there is one.
  void takeSplitViewItemsAround(const QWidget* widget);

  QWidget* contentView() const { return m_contentView; }
  double contentOpacity() const { return m_contentOpacity.value(); }
  // The ring shown now, or none.
  FeedbackFocusRingView* ring() const;

  void pdfFileViewDidEnter(shell::RVDropPDFFileView* view) override;
  void pdfFileViewDidExit(shell::RVDropPDFFileView* view) override;
  void pdfFileViewDidDrop(shell::RVDropPDFFileView* view, const QList<QUrl>& files) override;

 private:
  void setContentOpacity(double opacity);
  void removeRings();

  QPointer<model::FilesArrayController> m_filesArrayController;
  QPointer<QWidget> m_contentView;
  QGraphicsOpacityEffect* m_effect = nullptr;
  widgets::FadingValue m_contentOpacity;
  bool m_dragIsInView = false;
  bool m_animateTransitionAfterDrop = true;
  QPointer<shell::SplitViewItem> m_inspectorSplitViewItem;
  QPointer<shell::SplitViewItem> m_sidebarSplitViewItem;
  quint64 m_restoreRequest = 0;
};

}  // namespace stages
