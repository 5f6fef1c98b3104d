/*
 * A looping animation only advances a stroke index, and painting derives each stroke's alpha from
 * its distance behind that index. Starting and stopping do not touch visibility, which depends on
 * the opacity alone. A new step or opacity requests a repaint, and paintEvent reads both.
 */
#include "widgets/ProgressSpinner.h"

#include "widgets/Animations.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace widgets {

namespace {
constexpr int kStrokes = 12;
constexpr int kTurnMs = 1000;  // one turn of the brightest stroke
}  // namespace

ProgressSpinner::ProgressSpinner(QWidget* parent)
    : QWidget(parent), m_opacity(this, 1.0, [this](double) { update(); }) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProgressSpinner::startAnimation() {
  m_running = true;
  // Without animations the spinner stands still; it is shown all the same.
  if (!animationsEnabled() || m_turn) {
    update();
    return;
  }
  m_turn = new QVariantAnimation(this);
  m_turn->setStartValue(0);
  // One past the last index, so each of the 12 steps gets an equal share of the turn, about 83 ms;
  // the modulo below folds the final 12 back to 0.
  m_turn->setEndValue(kStrokes);
  m_turn->setDuration(kTurnMs);
  m_turn->setLoopCount(-1);
  connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const int step = value.toInt() % kStrokes;
    // Several ticks fall within one step; only a new step is worth a repaint.
    if (step == m_step) return;
    m_step = step;
    update();
  });
  m_turn->start(QAbstractAnimation::DeleteWhenStopped);
}

void ProgressSpinner::stopAnimation() {
  m_running = false;
  if (m_turn) m_turn->stop();
  update();
}

void ProgressSpinner::fadeTo(double opacity) {
  m_opacity.fadeTo(opacity, kAnimationMs);
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
  if (m_opacity.value() <= 0.0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(m_opacity.value());
  const qreal side = std::min(width(), height());
  painter.translate(width() / 2.0, height() / 2.0);
  const qreal outer = side / 2.0 - 1;
  const qreal inner = outer * 0.5;
  QPen pen(palette().color(QPalette::WindowText));
  pen.setWidthF(std::max(2.0, side / 12.0));
  pen.setCapStyle(Qt::RoundCap);
  for (int i = 0; i < kStrokes; ++i) {
    // The stroke at m_step is the brightest; those behind it fade out.
    const int behind = (m_step - i + kStrokes) % kStrokes;
    QColor colour = pen.color();
    // Alpha falls evenly from 1.0 to 0.25. With m_step 3, stroke 3 is 0 behind, stroke 2 is 1
    // behind (about 0.93) and stroke 4 is 11 behind (0.25).
    colour.setAlphaF(1.0 - 0.75 * behind / (kStrokes - 1));
    pen.setColor(colour);
    painter.setPen(pen);
    // The quarter turn subtracted puts stroke 0 at the top; y grows downwards, so higher strokes
    // follow clockwise.
    const qreal angle = 2 * M_PI * i / kStrokes - M_PI / 2;
    painter.drawLine(QPointF(inner * std::cos(angle), inner * std::sin(angle)),
                     QPointF(outer * std::cos(angle), outer * std::sin(angle)));
  }
}

}  // namespace widgets
