// A text that acts as the button beside it: pressing highlights the button, releasing clicks.
#pragma once

#include <QLabel>
#include <QPointer>

class QAbstractButton;

namespace widgets {

class TextFieldButton : public QLabel {
  Q_OBJECT
 public:
  explicit TextFieldButton(const QString& text = QString(), QWidget* parent = nullptr);
  void setButton(QAbstractButton* button) { m_button = button; }
  QAbstractButton* button() const { return m_button; }

 Q_SIGNALS:
  // The text field's own action.
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPointer<QAbstractButton> m_button;
};

}  // namespace widgets
