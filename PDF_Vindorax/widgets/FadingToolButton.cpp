/*
 * Draws a tool button at a variable opacity, repainting on each change. At 0 it paints nothing,
 * yet the widget itself is not hidden.
 */
#include "widgets/FadingToolButton.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace widgets {

FadingToolButton::FadingToolButton(QWidget* parent)
    : QToolButton(parent), m_opacity(this, 1.0, [this](double) { update(); }) {}

void FadingToolButton::paintEvent(QPaintEvent*) {
  if (m_opacity.value() <= 0.0) return;
  QStylePainter painter(this);
  painter.setOpacity(m_opacity.value());
  QStyleOptionToolButton option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

}  // namespace widgets
