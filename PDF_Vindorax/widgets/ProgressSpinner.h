// The indeterminate progress spinner: a ring of strokes whose brightest stroke turns while it
// runs, in the palette's text colour, with an opacity of its own so it can fade.
#pragma once

#include "widgets/Fading.h"

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace widgets {

class ProgressSpinner : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressSpinner(QWidget* parent = nullptr);

  void startAnimation();
  void stopAnimation();
  bool isAnimating() const { return m_running; }

  double opacity() const { return m_opacity.value(); }
  void setOpacity(double opacity) { m_opacity.set(opacity); }
  void fadeTo(double opacity);

  QSize sizeHint() const override { return {32, 32}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FadingValue m_opacity;
  QPointer<QVariantAnimation> m_turn;
  int m_step = 0;
  bool m_running = false;
};

}  // namespace widgets
