/*
 * Builds a row of two labels in which the title keeps its own width at the left and the value gets
 * whatever is left over, aligned right. The constructor ends with setValue("-"), so a new row
 * starts hidden. From then on setValue() alone changes the text, the tooltip and the visibility,
 * which keeps the three in step.
 */
#include "inspector/InformationView.h"

#include <QHBoxLayout>
#include <QLabel>

namespace inspector {

InformationView::InformationView(const QString& title, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_valueLabel(new QLabel(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const QFont font = calloutFont(this->font());
  m_title->setFont(font);
  m_title->setForegroundRole(QPalette::PlaceholderText);
  m_title->setTextFormat(Qt::PlainText);
  m_title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  // The object name lets findChild() tell this label from the title label, as the view's test
  // does.
  m_valueLabel->setObjectName(QStringLiteral("value"));
  m_valueLabel->setFont(font);
  // The value is the document's own text: never taken as markup, never translated.
  m_valueLabel->setTextFormat(Qt::PlainText);
  m_valueLabel->setWordWrap(true);
  m_valueLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
  m_valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // A long value wraps (or is cut) instead of widening the inspector.
  m_valueLabel->setMinimumWidth(1);
  m_valueLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(m_title);
  layout->addSpacing(8);
  layout->addWidget(m_valueLabel, 1);
  setValue(QStringLiteral("-"));
}

QFont InformationView::calloutFont(const QFont& base) {
  QFont font = base;
  // A font sized in pixels reports -1 points and stays as it is; a 10 point base gives 9.
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() - 1);
  return font;
}

QString InformationView::title() const {
  return m_title->text();
}

void InformationView::setValue(const QString& value) {
  m_value = value;
  m_valueLabel->setText(value);
  m_valueLabel->setToolTip(value);
  setVisible(value != QLatin1String("-"));
}

}  // namespace inspector
