// Views by which the user drags the window, as by its title bar.
#pragma once

#include <QWidget>

namespace widgets {

// Asks the window manager to move the widget's window with the pointer (the window-drag of a
// title bar). False when the platform cannot (offscreen, some Wayland compositors).
bool startWindowDrag(QWidget* widget);

// A press followed by a drag moves the window; a press released without moving reaches the view
// as usual.
class WindowDraggableView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool m_pressed = false;
};

// The same, filled like a translucent bar (the palette's alternate base).
class WindowDraggableVisualEffectView : public WindowDraggableView {
  Q_OBJECT
 public:
  explicit WindowDraggableVisualEffectView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace widgets
