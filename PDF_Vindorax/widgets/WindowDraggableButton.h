// A button by which the window can be dragged too: a click is a click, a drag of 5 points or
// more moves the window and clicks nothing.
#pragma once

#include <QPoint>
#include <QPushButton>

namespace widgets {

class WindowDraggableButton : public QPushButton {
  Q_OBJECT
 public:
  static constexpr int dragThreshold = 5;  // points, in either direction

  explicit WindowDraggableButton(const QString& text = QString(), QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPoint m_pressedAt;
  bool m_tracking = false;
  bool m_dragged = false;
};

}  // namespace widgets
