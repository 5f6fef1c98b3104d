/*
 * Draws a highlight-coloured outline over its parent and keeps itself as large as the parent. The
 * constructor watches the parent's events, eventFilter copies each new size, and paintEvent
 * strokes the outline that ringPath builds.
 */
#include "stages/FeedbackFocusRingView.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace stages {

FeedbackFocusRingView::FeedbackFocusRingView(QWidget* parent, bool bottomRightRoundedCorner,
                                             bool bottomLeftRoundedCorner)
    : QWidget(parent),
      m_bottomRightRoundedCorner(bottomRightRoundedCorner),
      m_bottomLeftRoundedCorner(bottomLeftRoundedCorner) {
  Q_ASSERT_X(parent, "FeedbackFocusRingView", "the ring lies over a stage");
  setObjectName(QStringLiteral("FeedbackFocusRingView"));
  // Drags and clicks reach the stage below.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(parent->rect());
  // A child is not told when its parent is resized, so the parent's own events are watched.
  parent->installEventFilter(this);
}

void FeedbackFocusRingView::setOpacity(double opacity) {
  m_opacity = opacity;
  update();
}

bool FeedbackFocusRingView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

// Goes clockwise from the top left; the top corners stay square. For a 200 by 100 rectangle with
// both corners rounded, the right edge ends at (200, 88), an arc leads to (188, 100), the bottom
// edge runs to (12, 100) and a second arc ends at (0, 88). Angle 0 points right, 270 points down,
// and a negative sweep turns clockwise.
QPainterPath FeedbackFocusRingView::ringPath(const QRectF& r, bool bottomRightRounded,
                                             bool bottomLeftRounded) {
  const QRectF inset = r.adjusted(kRadius, kRadius, -kRadius, -kRadius);
  const QRectF corner(0, 0, 2 * kRadius, 2 * kRadius);
  QPainterPath path;
  path.moveTo(r.topLeft());
  path.lineTo(r.topRight());
  if (bottomRightRounded) {
    path.lineTo(r.right(), inset.bottom());
    path.arcTo(corner.translated(inset.right() - kRadius, inset.bottom() - kRadius), 0, -90);
  } else {
    path.lineTo(r.bottomRight());
  }
  if (bottomLeftRounded) {
    path.lineTo(inset.left(), r.bottom());
    path.arcTo(corner.translated(inset.left() - kRadius, inset.bottom() - kRadius), 270, -90);
  } else {
    path.lineTo(r.bottomLeft());
  }
  path.closeSubpath();
  return path;
}

void FeedbackFocusRingView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(m_opacity);
  QPen pen(palette().color(QPalette::Highlight));
  pen.setWidthF(kLineWidth);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(ringPath(QRectF(rect()), m_bottomRightRoundedCorner, m_bottomLeftRoundedCorner));
}

}  // namespace stages
