// A tool button that can fade out while it keeps its place in the layout (opacity 0 still takes
// clicks, as a transparent control does).
#pragma once

#include "widgets/Animations.h"
#include "widgets/Fading.h"

#include <QToolButton>

namespace widgets {

class FadingToolButton : public QToolButton {
  Q_OBJECT
 public:
  explicit FadingToolButton(QWidget* parent = nullptr);

  double opacity() const { return m_opacity.value(); }
  void setOpacity(double opacity) { m_opacity.set(opacity); }
  // Over the windows' short animation time.
  void fadeTo(double opacity) { m_opacity.fadeTo(opacity, kAnimationMs); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FadingValue m_opacity;
};

}  // namespace widgets
