/*
 * A left click on the label becomes a click() on the sibling button, so the button's own toggling
 * and signals do the work and the label stores no checked state.
 */
#include "widgets/MultilineCheckBoxTextField.h"

#include <QAbstractButton>
#include <QMouseEvent>

namespace widgets {

MultilineCheckBoxTextField::MultilineCheckBoxTextField(const QString& text, QWidget* parent)
    : QLabel(text, parent) {
  setWordWrap(true);
  setTextInteractionFlags(Qt::NoTextInteraction);
}

void MultilineCheckBoxTextField::setEnabled(bool enabled) {
  QLabel::setEnabled(enabled);
  setForegroundRole(enabled ? QPalette::WindowText : QPalette::PlaceholderText);
}

QAbstractButton* MultilineCheckBoxTextField::checkBox() {
  // An empty name matches any object name. The QPointer goes null if the button is destroyed, and
  // the next click searches again.
  if (!m_checkBox && parentWidget())
    m_checkBox = parentWidget()->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
  Q_ASSERT_X(m_checkBox, "MultilineCheckBoxTextField", "a label of a check box needs the box beside it");
  return m_checkBox;
}

void MultilineCheckBoxTextField::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && isEnabled()) {
    if (QAbstractButton* box = checkBox()) box->click();
    event->accept();
    return;
  }
  QLabel::mousePressEvent(event);
}

}  // namespace widgets
