// A cross-fade between two looks of a widget.
#include "CrossFade.h"

#include "Appearance.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>

namespace colophix {

// Lays a snapshot of the view's old look over it, applies the change underneath and animates the
// snapshot's opacity from 1 to 0. The grab must come before change(), or the picture would show
// the new look.
void crossFade(QWidget* view, int milliseconds, const std::function<void()>& change) {
  if (!view->isVisible()) {
    change();
    return;
  }
  auto* earlier = new QLabel(view);
  earlier->setObjectName(QStringLiteral("crossFade"));
  earlier->setAttribute(Qt::WA_TransparentForMouseEvents);
  earlier->setPixmap(view->grab());
  earlier->adjustSize();
  earlier->move(0, 0);

  change();

  auto* effect = new QGraphicsOpacityEffect(earlier);
  earlier->setGraphicsEffect(effect);
  earlier->show();
  earlier->raise();
  auto* fade = new QPropertyAnimation(effect, "opacity", earlier);
  fade->setDuration(milliseconds);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  fade->setEasingCurve(appearance::easeInOut());
  // The label is the parent of both effect and animation, so deleting it frees all three.
  QObject::connect(fade, &QAbstractAnimation::finished, earlier, &QObject::deleteLater);
  fade->start();
}

}  // namespace colophix
