// Clicks, hovering and window dragging over a part of the about window.
#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

namespace colophix {

// Watches one widget (and the children that leave mouse events to it): reports the pointer
// entering and leaving it and, for a clickable area, a click with the left button. Pressing and
// moving the pointer further than a click allows moves the window instead, so the window can be
// dragged by its background. Main thread only; lives as a child of the widget.
class PointerArea : public QObject {
  Q_OBJECT

 public:
  enum class Clicks { Taken, Ignored };

  // A clickable area shows the pointing-hand cursor while the pointer is over it.
  PointerArea(QWidget* widget, Clicks clicks);

  bool isHovering() const { return m_hovering; }

 Q_SIGNALS:
  void clicked();
  void hoveringChanged(bool hovering);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setHovering(bool hovering);

  QWidget* m_widget;
  Clicks m_clicks;
  bool m_hovering = false;
  bool m_pressed = false;
  bool m_dragged = false;
  QPoint m_pressPosition;
};

}  // namespace colophix
