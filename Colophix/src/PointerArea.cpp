// Clicks, hovering and window dragging over a part of the about window.
#include "PointerArea.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace colophix {

// Filters one widget's events and turns them into hover changes, clicks and window moves. A left
// press starts a gesture that ends as a click, on release inside a clickable widget, or as a
// window move, once the pointer has travelled the platform's drag distance. The pressed and
// dragged flags keep the two apart.
PointerArea::PointerArea(QWidget* widget, Clicks clicks)
    : QObject(widget), m_widget(widget), m_clicks(clicks) {
  if (clicks == Clicks::Taken) widget->setCursor(Qt::PointingHandCursor);
  widget->installEventFilter(this);
}

bool PointerArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_widget) return false;
  switch (event->type()) {
    case QEvent::Enter:
      setHovering(true);
      break;
    case QEvent::Leave:
      setHovering(false);
      break;
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      m_pressed = true;
      m_dragged = false;
      m_pressPosition = mouse->globalPosition().toPoint();
      // Consuming the press keeps it from passing on to a parent, where an enclosing area could
      // start a gesture of its own.
      return true;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!m_pressed || m_dragged || !(mouse->buttons() & Qt::LeftButton)) break;
      // Both axes are added up: with a drag distance of 10, a move of 6 by 3 may still become a
      // click, while 6 by 4 starts a drag.
      if ((mouse->globalPosition().toPoint() - m_pressPosition).manhattanLength() <
          QApplication::startDragDistance())
        return true;
      // The window manager takes the pointer over from here; no release may reach us.
      m_dragged = true;
      m_pressed = false;
      if (QWindow* window = m_widget->window()->windowHandle()) window->startSystemMove();
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || !m_pressed) break;
      m_pressed = false;
      if (m_clicks == Clicks::Taken && m_widget->rect().contains(mouse->position().toPoint()))
        Q_EMIT clicked();
      return true;
    }
    default:
      break;
  }
  return false;
}

void PointerArea::setHovering(bool hovering) {
  if (hovering == m_hovering) return;
  m_hovering = hovering;
  Q_EMIT hoveringChanged(hovering);
}

}  // namespace colophix
