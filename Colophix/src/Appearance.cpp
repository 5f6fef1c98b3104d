// How the about window looks and moves: its fonts, colours and the timing of its animations.
#include "Appearance.h"

#include <QWidget>

namespace colophix::appearance {

namespace {

// Derives fonts and colours from the widget's own font and palette, so they follow the user's
// settings. Scaling keeps the font's unit: a size in points stays fractional, while a font set in
// pixels reports a point size of -1 and is rounded, so 13 pixels times 0.92 gives 12.
QFont scaled(const QFont& base, qreal factor) {
  QFont font = base;
  if (base.pointSizeF() > 0)
    font.setPointSizeF(base.pointSizeF() * factor);
  else
    font.setPixelSize(qRound(base.pixelSize() * factor));
  return font;
}

}  // namespace

QEasingCurve easeInOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  // The last point must be (1, 1), where an easing curve ends.
  curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  return curve;
}

QFont largeTitleFont(const QFont& base) {
  QFont font = scaled(base, 2.0);
  font.setBold(true);
  return font;
}

QFont calloutFont(const QFont& base) {
  return scaled(base, 0.92);
}

QColor primaryColor(const QPalette& palette) {
  return palette.color(QPalette::WindowText);
}

QColor secondaryColor(const QPalette& palette) {
  return withOpacity(palette.color(QPalette::WindowText), 0.6);
}

QColor accentColor(const QPalette& palette) {
  return palette.color(QPalette::Highlight);
}

QColor withOpacity(QColor color, qreal opacity) {
  // Multiplies the existing alpha instead of replacing it: 0.8 at opacity 0.6 becomes 0.48.
  color.setAlphaF(color.alphaF() * opacity);
  return color;
}

void setColor(QWidget* widget, const QColor& color, QPalette::ColorRole role) {
  // Starts from the widget's current palette so that its other roles keep their colours.
  QPalette palette = widget->palette();
  palette.setColor(role, color);
  widget->setPalette(palette);
}

}  // namespace colophix::appearance
