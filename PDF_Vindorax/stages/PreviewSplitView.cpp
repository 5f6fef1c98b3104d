/*
 * Lays panes side by side with a divider in one flat, faint colour. QSplitter calls createHandle()
 * whenever it needs a handle, so each one is a PreviewSplitHandle that fills itself instead of
 * leaving the drawing to the style.
 */
#include "stages/PreviewSplitView.h"

#include <QPainter>
#include <QSplitterHandle>

namespace stages {

namespace {

class PreviewSplitHandle : public QSplitterHandle {
 public:
  using QSplitterHandle::QSplitterHandle;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), PreviewSplitView::dividerColor(palette()));
  }
};

}  // namespace

PreviewSplitView::PreviewSplitView(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
  setHandleWidth(dividerThickness);
  // Neither side can be dragged down to nothing.
  setChildrenCollapsible(false);
  setOpaqueResize(true);
}

QColor PreviewSplitView::dividerColor(const QPalette& palette) {
  QColor colour = palette.color(QPalette::WindowText);
  colour.setAlphaF(0.1);
  return colour;
}

QSplitterHandle* PreviewSplitView::createHandle() {
  return new PreviewSplitHandle(orientation(), this);
}

}  // namespace stages
