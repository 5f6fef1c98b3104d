/*
 * Turns a drag's enter, exit and drop into visual feedback and, on a drop, passes the URLs on to
 * the file list. An enter dims the content through one opacity effect and lays a ring over its
 * parent widget; an exit or a drop takes the ring away and brings the opacity back. The drag and
 * the delayed restore share m_restoreRequest, a counter that tells an older timer it has been
 * overtaken. The list, the content and the split items are held by guarded pointers, since any of
 * them may be destroyed before this object.
 */
#include "stages/OriginalFileViewDelegateController.h"

#include "shell/SidebarsAndMainViewSplitViewController.h"
#include "shell/SplitViewItem.h"
#include "stages/FeedbackFocusRingView.h"
#include "widgets/Animations.h"

#include <model/filelist/FilesArrayController.h>
#include <model/settings/Settings.h>

#include <platform/MainQueue.h>

#include <QGraphicsOpacityEffect>

namespace stages {

OriginalFileViewDelegateController::OriginalFileViewDelegateController(
    model::FilesArrayController* filesArrayController, QWidget* contentView, QObject* parent)
    : QObject(parent),
      m_filesArrayController(filesArrayController),
      m_contentView(contentView),
      m_contentOpacity(this, 1.0, [this](double opacity) { setContentOpacity(opacity); }) {
  // ring(), removeRings() and pdfFileViewDidEnter() use the parent widget without a check, so the
  // content view must have one for as long as it lives.
  Q_ASSERT_X(contentView && contentView->parentWidget(), "OriginalFileViewDelegateController",
             "the content view lies in a drop view");
}

// The walk starts at widget itself and stops at the nearest split view controller; when there is
// none, the items set before stay as they are.
void OriginalFileViewDelegateController::takeSplitViewItemsAround(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (const auto* split = qobject_cast<const shell::SidebarsAndMainViewSplitViewController*>(w)) {
      m_inspectorSplitViewItem = split->inspectorSplitViewItem();
      m_sidebarSplitViewItem = split->sidebarSplitViewItem();
      return;
    }
  }
}

void OriginalFileViewDelegateController::setContentOpacity(double opacity) {
  // The content view owns the effect and deletes it with itself, so this check also keeps the raw
  // m_effect pointer from being used after the view has gone.
  if (!m_contentView) return;
  // The effect costs a repaint of the whole content through a pixmap: only while dimmed.
  if (!m_effect) {
    m_effect = new QGraphicsOpacityEffect(m_contentView);
    m_contentView->setGraphicsEffect(m_effect);
  }
  m_effect->setOpacity(opacity);
  m_effect->setEnabled(opacity < 1.0);
}

FeedbackFocusRingView* OriginalFileViewDelegateController::ring() const {
  if (!m_contentView) return nullptr;
  return m_contentView->parentWidget()->findChild<FeedbackFocusRingView*>(QString(),
                                                                          Qt::FindDirectChildrenOnly);
}

// Deletes at once rather than later, so that ring() finds none straight afterwards. findChildren()
// returns a list of its own, which deleting the children does not disturb.
void OriginalFileViewDelegateController::removeRings() {
  if (!m_contentView) return;
  // Every ring goes, so an entry without its exit (two enters in a row) leaves none behind.
  for (FeedbackFocusRingView* ring : m_contentView->parentWidget()->findChildren<FeedbackFocusRingView*>(
           QString(), Qt::FindDirectChildrenOnly))
    delete ring;
}

void OriginalFileViewDelegateController::pdfFileViewDidEnter(shell::RVDropPDFFileView*) {
  m_dragIsInView = true;
  ++m_restoreRequest;  // a restore still pending from the last drop gives way to this drag
  if (!m_contentView) return;
  const bool statusbarShown = model::Settings().ShowStatusbar();
  // A bottom corner is round only while the status bar is hidden and the split item on that side
  // is collapsed; an item that was not set leaves it square.
  const bool bottomRight =
      m_inspectorSplitViewItem && !statusbarShown && m_inspectorSplitViewItem->isCollapsed();
  const bool bottomLeft = m_sidebarSplitViewItem && !statusbarShown && m_sidebarSplitViewItem->isCollapsed();
  FeedbackFocusRingView* ring = this->ring();
  // A ring whose corners still fit is kept and fades on from its present opacity, say from 0.4 to
  // 1; any other is replaced by one that starts at 0.
  if (!ring || ring->bottomRightRoundedCorner() != bottomRight ||
      ring->bottomLeftRoundedCorner() != bottomLeft) {
    removeRings();
    ring = new FeedbackFocusRingView(m_contentView->parentWidget(), bottomRight, bottomLeft);
    ring->setOpacity(0);
    ring->show();
    ring->raise();
  }
  widgets::animateValue(ring, ring->opacity(), 1.0, widgets::kAnimationMs,
                        [ring](double value) { ring->setOpacity(value); });
  m_contentOpacity.fadeTo(kDimmedOpacity, widgets::kAnimationMs);
}

void OriginalFileViewDelegateController::pdfFileViewDidExit(shell::RVDropPDFFileView*) {
  m_dragIsInView = false;
  if (m_contentView) m_contentView->show();
  m_contentOpacity.fadeTo(1.0, widgets::kAnimationMs);
  removeRings();
}

void OriginalFileViewDelegateController::pdfFileViewDidDrop(shell::RVDropPDFFileView*,
                                                            const QList<QUrl>& files) {
  if (m_contentView) m_contentView->show();
  if (m_animateTransitionAfterDrop) {
    m_contentOpacity.fadeTo(1.0, kRestoreAnimationMs);
  } else {
    // If this drop takes number 5 and a new drag enters within the delay, the counter reads 6 when
    // the timer fires, and the content stays dimmed for that drag.
    const quint64 request = ++m_restoreRequest;
    platform::MainQueue::after(
        kRestoreAfterDropSeconds,
        [this, request] {
          if (request == m_restoreRequest) m_contentOpacity.set(1.0);
        },
        this);
  }
  m_dragIsInView = false;
  removeRings();
  if (m_contentView) m_contentView->window()->activateWindow();
  // The files go last, when the ring is gone and dragIsInView() is false again, so whatever reacts
  // to the longer list finds the drag finished.
  if (m_filesArrayController) m_filesArrayController->addFiles(files);
}

}  // namespace stages
