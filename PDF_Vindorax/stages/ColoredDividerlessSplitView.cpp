/*
 * Lays out its children with no gap between them, none of which can be dragged shut, over a
 * background of one colour.
 */
#include "stages/ColoredDividerlessSplitView.h"

#include "widgets/ColoredBackgroundView.h"

#include <QPaintEvent>
#include <QPainter>

namespace stages {

ColoredDividerlessSplitView::ColoredDividerlessSplitView(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {
  setHandleWidth(0);
  setChildrenCollapsible(false);
}

void ColoredDividerlessSplitView::setBackgroundColor(std::optional<QColor> colour) {
  m_backgroundColor = colour;
  update();
}

void ColoredDividerlessSplitView::paintEvent(QPaintEvent* event) {
  QSplitter::paintEvent(event);
  QPainter painter(this);
  // The fallback is worked out from the palette at each paint, so it follows a palette change.
  painter.fillRect(event->rect(),
                   m_backgroundColor.value_or(widgets::specialWindowBackgroundColor(palette())));
}

}  // namespace stages
