/*
 * Turns a document icon into a pixmap, scaling its thumbnail if it has one and otherwise rendering
 * a PDF icon from the theme or, failing that, from the application's resources.
 */
#include "shell/DocumentIconPixmap.h"

#include <QIcon>
#include <QImage>

namespace shell {

QPixmap documentIconPixmap(const model::DocumentIcon& icon, int size, qreal ratio) {
  const int pixels = int(size * ratio);
  if (const engine::Thumbnail* thumbnail = icon.thumbnail()) {
    // QImage borrows these bytes without copying, so the thumbnail must stay alive until the
    // pixmap is made.
    const QImage image(reinterpret_cast<const uchar*>(thumbnail->rgba.constData()), thumbnail->width,
                       thumbnail->height, thumbnail->bytesPerLine, QImage::Format_RGBA8888);
    QPixmap pixmap =
        QPixmap::fromImage(image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // With size 40 and ratio 2, an image 80 pixels wide then measures 40 points.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
  }
  QIcon pdf = QIcon::fromTheme(QStringLiteral("application-pdf"));
  if (pdf.isNull()) pdf = QIcon(QStringLiteral(":/icons/pdf-document.svg"));
  QPixmap pixmap = pdf.pixmap(QSize(size, size), ratio);
  return pixmap;
}

}  // namespace shell
