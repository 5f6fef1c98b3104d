// The PDF view of the comparison stage: the document scrolls by dragging it with the hand, has no
// context menu and passes the space bar on. Its pages lie on the background of the view around it,
// each with a shadow. Its scale and scroll origin are what the stage keeps
// in step between its two sides.
#pragma once

#include <QList>
#include <QPdfView>
#include <QPoint>
#include <QRect>
#include <QSizeF>

namespace stages {

// The scale steps of the zoom commands and the limits of every scale.
namespace PreviewScale {
inline constexpr double zoomStep = 1.25;
inline constexpr double minimum = 0.1;
inline constexpr double maximum = 16.0;
// The scale at which pages of pointWidth points fill viewportWidth pixels between the margins, at
// pixelsPerPoint (the screen's pixels a point at scale 1); 1 when nothing is known.
double sizeToFit(double viewportWidth, double marginsWidth, double pointWidth, double pixelsPerPoint);
double zoomedIn(double scale);
double zoomedOut(double scale);
double clamped(double scale);
}  // namespace PreviewScale

class PreviewPDFView : public QPdfView {
  Q_OBJECT
 public:
  explicit PreviewPDFView(QWidget* parent = nullptr);

  double scaleFactor() const { return zoomFactor(); }
  void setScaleFactor(double scale);
  // The scale at which the widest page fills the view's width.
  double scaleFactorForSizeToFit() const;
  void zoomIn();
  void zoomOut();
  void zoomToFitSize();

  // The scroll origin: the top left of the visible part of the document, in the view's pixels.
  QPoint boundsOrigin() const;
  void scrollToOrigin(const QPoint& origin);
  // The screen's pixels a point at scale 1, as the view lays pages out.
  static double pixelsPerPoint();
  // Where the pages lie in the document, in the view's pixels at the current scale: one below the
  // other, each centred in the view's width, as the view lays them out.
  QList<QRect> pageGeometries() const;

 Q_SIGNALS:
  // The visible part moved (scrolled, or the layout changed under it). Emitted synchronously.
  void boundsChanged();

 protected:
  void scrollContentsBy(int dx, int dy) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Zooms to scale keeping the middle of the visible part where it is.
  void zoomKeepingCentre(double scale);
  void rememberPageSizes();
  void paintPageShadows(const QRect& dirty);

  QList<QSizeF> m_pagePointSizes;  // of the shown document once it is ready
  QMetaObject::Connection m_documentStatusObservation;
  QPoint m_lastDragPosition;
  bool m_dragging = false;
};

}  // namespace stages
