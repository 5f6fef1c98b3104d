/*
 * A left press arms the view, and the first move with the button still held hands the window to
 * the window system. startWindowDrag takes any widget, finds its top-level window and asks that
 * window's native handle to move.
 */
#include "widgets/WindowDraggableView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace widgets {

bool startWindowDrag(QWidget* widget) {
  QWidget* window = widget ? widget->window() : nullptr;
  Q_ASSERT_X(window, "startWindowDrag", "a window-drag view must be in a window");
  // The handle is null until the native window has been created; the result is then false.
  QWindow* handle = window ? window->windowHandle() : nullptr;
  return handle && handle->startSystemMove();
}

void WindowDraggableView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  m_pressed = true;
  // QWidget's own handler would ignore the press and let it pass to the parent.
  event->accept();
}

void WindowDraggableView::mouseMoveEvent(QMouseEvent* event) {
  if (m_pressed && (event->buttons() & Qt::LeftButton)) {
    // Disarmed first, so one press requests at most one move.
    m_pressed = false;
    startWindowDrag(this);
    event->accept();
    return;
  }
  QWidget::mouseMoveEvent(event);
}

void WindowDraggableView::mouseReleaseEvent(QMouseEvent* event) {
  m_pressed = false;
  QWidget::mouseReleaseEvent(event);
}

WindowDraggableVisualEffectView::WindowDraggableVisualEffectView(QWidget* parent)
    : WindowDraggableView(parent) {
  setAutoFillBackground(false);
}

void WindowDraggableVisualEffectView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), palette().color(QPalette::AlternateBase));
}

}  // namespace widgets
