/*
 * Moves a number to a target through a setter, in steps or at once. FadingValue builds on
 * animateValue and records each step, so a new fade can start from the value reached.
 */
#include "widgets/Fading.h"

#include "widgets/Animations.h"

namespace widgets {

QVariantAnimation* animateValue(QObject* owner, double from, double to, int milliseconds,
                                const std::function<void(double)>& setter, QEasingCurve easing,
                                const std::function<void()>& finished) {
  if (!animationsEnabled() || milliseconds <= 0) {
    setter(to);
    if (finished) finished();
    return nullptr;
  }
  auto* animation = new QVariantAnimation(owner);
  animation->setStartValue(from);
  animation->setEndValue(to);
  animation->setDuration(milliseconds);
  animation->setEasingCurve(easing);
  QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                   [setter](const QVariant& value) { setter(value.toDouble()); });
  if (finished) QObject::connect(animation, &QAbstractAnimation::finished, owner, finished);
  // The animation deletes itself when it stops, so callers must not keep a plain pointer to it.
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  return animation;
}

void FadingValue::fadeTo(double target, int milliseconds) {
  if (m_animation) m_animation->stop();  // deletes itself
  const auto store = [this](double value) {
    m_value = value;
    m_setter(value);
  };
  // A fade to the present value is skipped, but with 0 milliseconds the setter still runs.
  if (m_value == target && milliseconds > 0) return;
  m_animation = animateValue(m_owner, m_value, target, milliseconds, store);
}

}  // namespace widgets
