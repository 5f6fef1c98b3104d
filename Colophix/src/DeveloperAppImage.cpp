// The picture in the about window's left column: the application's icon or the developer's portrait.
#include "colophix/DeveloperAppImage.h"

#include "Appearance.h"
#include "ColophixBundle.h"
#include "colophix/AppInfo.h"

#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QRadialGradient>

namespace colophix {

namespace {

// Draws the left column's picture in a fixed square: either the application's icon, whose side
// follows an animated appearance value, or the developer's portrait in a white ring with a shadow.
// The setters store state and ask for a repaint, directly or through the animation, and paintEvent
// then picks the picture. The portrait does not use the appearance value.
constexpr int kIconPixmapSide = 256;  // the icon is drawn once at this size, then scaled
constexpr qreal kRingWidth = 4.0;
constexpr qreal kShadowOffset = 2.5;
constexpr qreal kShadowBlur = 2.5;
constexpr qreal kShadowOpacity = 0.33;
constexpr qreal kPortraitBrightening = 0.15;

}  // namespace

DeveloperAppImage::DeveloperAppImage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("developerAppImage"));
  setFixedSize(appearance::kLeadingColumnWidth, appearance::kLeadingColumnWidth);
  setAttribute(Qt::WA_TransparentForMouseEvents);  // clicks belong to the column around it
}

DeveloperAppImage::~DeveloperAppImage() = default;

void DeveloperAppImage::setIsVisable(bool isVisable) {
  if (isVisable == m_isVisable) return;
  m_isVisable = isVisable;
  if (!m_fadeIn) {
    m_fadeIn = new QPropertyAnimation(this, "appearance", this);
    m_fadeIn->setObjectName(QStringLiteral("iconFadeIn"));
    m_fadeIn->setDuration(appearance::kIconFadeInMilliseconds);
    m_fadeIn->setEasingCurve(appearance::easeInOut());
  }
  m_fadeIn->stop();
  // Starting from the present value keeps a reversal smooth: hidden again at 0.4, the icon shrinks
  // from 0.4 and does not jump to 1 first.
  m_fadeIn->setStartValue(m_appearance);
  m_fadeIn->setEndValue(isVisable ? 1.0 : 0.0);
  m_fadeIn->start();
}

void DeveloperAppImage::setShowAboutDeveloper(bool showAboutDeveloper) {
  if (showAboutDeveloper == m_showAboutDeveloper) return;
  m_showAboutDeveloper = showAboutDeveloper;
  update();
}

void DeveloperAppImage::setAppearance(qreal appearance) {
  m_appearance = appearance;
  update();
}

qreal DeveloperAppImage::iconSide() const {
  // Linear between the two sides: at an appearance of 0.5 the side is midway between hidden and
  // shown.
  return appearance::kIconSideHidden +
         (appearance::kIconSideShown - appearance::kIconSideHidden) * m_appearance;
}

void DeveloperAppImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  if (m_showAboutDeveloper)
    paintPortrait(painter);
  else
    paintIcon(painter);
}

void DeveloperAppImage::paintIcon(QPainter& painter) {
  if (m_appearance <= 0.0) return;
  const qreal ratio = devicePixelRatioF();
  // The pixmap is kept across the frames of the animation and rendered again only when the pixel
  // ratio changes, as on a move to another screen.
  if (m_icon.isNull() || !qFuzzyCompare(m_icon.devicePixelRatio(), ratio))
    m_icon = applicationIcon().pixmap(QSize(kIconPixmapSide, kIconPixmapSide), ratio);
  const qreal side = iconSide();
  QRectF target(0, 0, side, side);
  target.moveCenter(QRectF(rect()).center());
  painter.setOpacity(iconOpacity());
  // The source rectangle counts the pixmap's own pixels, up to 512 a side at a ratio of 2, while
  // the target stays in widget units.
  painter.drawPixmap(target, m_icon, QRectF(m_icon.rect()));
}

void DeveloperAppImage::paintPortrait(QPainter& painter) {
  const qreal radius = appearance::kPortraitSide / 2.0;
  const QPointF centre = QRectF(rect()).center();

  // The shadow: a soft dark disc a little below the ringed circle.
  const qreal outer = radius + kRingWidth / 2;
  const QPointF shadowCentre = centre + QPointF(0, kShadowOffset);
  QRadialGradient shadow(shadowCentre, outer + kShadowBlur);
  // Stops are fractions of the gradient's radius. With an outer radius of 50, the shadow is evenly
  // dark up to 47.5 / 52.5, about 0.90, and fades to nothing at the rim.
  shadow.setColorAt((outer - kShadowBlur) / (outer + kShadowBlur), QColor::fromRgbF(0, 0, 0, kShadowOpacity));
  shadow.setColorAt(1.0, Qt::transparent);
  painter.setPen(Qt::NoPen);
  painter.setBrush(shadow);
  painter.drawEllipse(shadowCentre, outer + kShadowBlur, outer + kShadowBlur);

  // The portrait, brightened and cut to the circle.
  const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  const qreal ratio = devicePixelRatioF();
  const QSize pixels(appearance::kPortraitSide, appearance::kPortraitSide);
  QImage portrait = bundle::developerPortrait().pixmap(pixels, ratio).toImage();
  {
    // Adds the same amount to every channel; the portrait is opaque, so its alpha stays full.
    QPainter brighten(&portrait);
    brighten.setCompositionMode(QPainter::CompositionMode_Plus);
    // The size is in device pixels but the painter works in logical units, so above a ratio of 1
    // the rectangle reaches past the image and is cut off there.
    brighten.fillRect(QRect(QPoint(0, 0), portrait.size()),
                      QColor::fromRgbF(kPortraitBrightening, kPortraitBrightening, kPortraitBrightening));
  }
  QPainterPath clip;
  clip.addEllipse(circle);
  // Saving and restoring confines the clip to the portrait; left in place, it would cut away the
  // outer half of the ring.
  painter.save();
  painter.setClipPath(clip);
  painter.drawImage(circle, portrait);
  painter.restore();

  painter.setBrush(Qt::NoBrush);
  // The pen is centred on the circle's edge, so 2 of its 4 units lie outside; the shadow's outer
  // radius adds the same half width.
  painter.setPen(QPen(Qt::white, kRingWidth));
  painter.drawEllipse(circle);
}

}  // namespace colophix
