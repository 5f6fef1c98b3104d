// A label beside a check box that wraps over several lines and toggles the box when clicked.
#pragma once

#include <QLabel>
#include <QPointer>

class QAbstractButton;

namespace widgets {

class MultilineCheckBoxTextField : public QLabel {
  Q_OBJECT
 public:
  explicit MultilineCheckBoxTextField(const QString& text = QString(), QWidget* parent = nullptr);
  // Also greys the text out when disabled.
  void setEnabled(bool enabled);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The first button among the label's siblings, found on first use and kept.
  QAbstractButton* checkBox();
  QPointer<QAbstractButton> m_checkBox;
};

}  // namespace widgets
