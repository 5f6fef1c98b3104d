// Fading a value the windows show (an opacity, a height, a font size): animated where the windows
// animate, set at once where they do not (tests, screenshots).
#pragma once

#include <QEasingCurve>
#include <QPointer>
#include <QVariantAnimation>

#include <functional>

namespace widgets {

// Runs setter from `from` to `to` over milliseconds, owned by owner; with animations off it calls
// setter(to) at once and returns none. finished (optional) runs once the value is reached, also
// at once with animations off.
QVariantAnimation* animateValue(QObject* owner, double from, double to, int milliseconds,
                                const std::function<void(double)>& setter,
                                QEasingCurve easing = QEasingCurve::InOutQuad,
                                const std::function<void()>& finished = nullptr);

// One value with at most one animation at a time: a new target stops the running animation and
// starts from the value reached.
class FadingValue {
 public:
  FadingValue(QObject* owner, double initial, std::function<void(double)> setter)
      : m_owner(owner), m_value(initial), m_setter(std::move(setter)) {}

  double value() const { return m_value; }
  // Goes to target over milliseconds (0: at once).
  void fadeTo(double target, int milliseconds);
  void set(double value) { fadeTo(value, 0); }
  bool isAnimating() const { return m_animation && m_animation->state() == QAbstractAnimation::Running; }

 private:
  QObject* m_owner;
  double m_value;
  std::function<void(double)> m_setter;
  QPointer<QVariantAnimation> m_animation;
};

}  // namespace widgets
