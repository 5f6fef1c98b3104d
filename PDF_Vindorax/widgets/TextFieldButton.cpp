/*
 * Mouse events drive only the pressed look of the linked button; the action comes from this
 * label's own clicked signal, as setDown does not click the button.
 */
#include "widgets/TextFieldButton.h"

#include <QAbstractButton>
#include <QMouseEvent>

namespace widgets {

TextFieldButton::TextFieldButton(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setCursor(Qt::PointingHandCursor);
}

void TextFieldButton::mousePressEvent(QMouseEvent* event) {
  Q_ASSERT_X(m_button, "TextFieldButton", "the button is not connected");
  if (m_button) m_button->setDown(true);
  event->accept();
}

void TextFieldButton::mouseReleaseEvent(QMouseEvent* event) {
  if (m_button) m_button->setDown(false);
  event->accept();
  Q_EMIT clicked();
}

}  // namespace widgets
