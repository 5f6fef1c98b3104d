// The ring that marks the drop area while a drag hovers over a stage: a focus-coloured frame
// over the whole stage, whose bottom corners may be rounded to follow the window's corners.
#pragma once

#include <QWidget>

namespace stages {

class FeedbackFocusRingView : public QWidget {
  Q_OBJECT
 public:
  // Laid over parent, covering it (and following its size); made only in code.
  FeedbackFocusRingView(QWidget* parent, bool bottomRightRoundedCorner, bool bottomLeftRoundedCorner);

  bool bottomRightRoundedCorner() const { return m_bottomRightRoundedCorner; }
  bool bottomLeftRoundedCorner() const { return m_bottomLeftRoundedCorner; }

  // The ring's outline for a rectangle, in the widget's coordinates (y grows downwards, so the
  // bottom corners lie at the rectangle's largest y).
  static QPainterPath ringPath(const QRectF& rect, bool bottomRightRounded, bool bottomLeftRounded);
  static constexpr qreal kRadius = 12;
  static constexpr qreal kLineWidth = 4;

  double opacity() const { return m_opacity; }
  void setOpacity(double opacity);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_bottomRightRoundedCorner;
  bool m_bottomLeftRoundedCorner;
  double m_opacity = 1.0;
};

}  // namespace stages
