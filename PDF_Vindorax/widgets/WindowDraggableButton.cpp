/*
 * A left press arms tracking and still reaches QPushButton; the first move past the threshold
 * turns it into a window drag, and the release then skips the base class so that no click follows.
 * Two flags carry that decision between events.
 */
#include "widgets/WindowDraggableButton.h"

#include "widgets/WindowDraggableView.h"

#include <QMouseEvent>

#include <cstdlib>

namespace widgets {

WindowDraggableButton::WindowDraggableButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {}

void WindowDraggableButton::mousePressEvent(QMouseEvent* event) {
  m_tracking = event->button() == Qt::LeftButton;
  // Reset on each press, since the window system may keep the release that ends a drag.
  m_dragged = false;
  m_pressedAt = event->globalPosition().toPoint();
  QPushButton::mousePressEvent(event);
}

void WindowDraggableButton::mouseMoveEvent(QMouseEvent* event) {
  if (!m_tracking) {
    QPushButton::mouseMoveEvent(event);
    return;
  }
  const QPoint moved = event->globalPosition().toPoint() - m_pressedAt;
  // A move of (4, 4) is still a click; (5, 0) starts a drag.
  if (std::abs(moved.x()) < dragThreshold && std::abs(moved.y()) < dragThreshold) return;
  m_tracking = false;
  m_dragged = true;
  setDown(false);
  startWindowDrag(this);
}

void WindowDraggableButton::mouseReleaseEvent(QMouseEvent* event) {
  m_tracking = false;
  if (m_dragged) {
    m_dragged = false;
    setDown(false);
    event->accept();
    return;
  }
  QPushButton::mouseReleaseEvent(event);
}

}  // namespace widgets
