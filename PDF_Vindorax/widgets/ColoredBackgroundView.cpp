/*
 * Fills a view with its own colour or a fallback. Setting a colour only schedules a repaint; the
 * choice is made when painting, so the fallback follows the current palette.
 */
#include "widgets/ColoredBackgroundView.h"

#include <QPaintEvent>
#include <QPainter>

namespace widgets {

// A channel of 0.7 with a base of 1.0 becomes 0.8; equal colours stay as they are.
QColor specialWindowBackgroundColor(const QPalette& palette) {
  const QColor window = palette.color(QPalette::Window);
  const QColor base = palette.color(QPalette::Base);
  // A third of the way from the window colour towards the base colour.
  return QColor::fromRgbF(window.redF() + (base.redF() - window.redF()) / 3,
                          window.greenF() + (base.greenF() - window.greenF()) / 3,
                          window.blueF() + (base.blueF() - window.blueF()) / 3);
}

ColoredBackgroundView::ColoredBackgroundView(QWidget* parent) : QWidget(parent) {}

void ColoredBackgroundView::setBackgroundColor(std::optional<QColor> color) {
  m_color = color;
  update();
}

void ColoredBackgroundView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), m_color.value_or(fallbackColor()));
}

}  // namespace widgets
