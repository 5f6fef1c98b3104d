/*
 * Shows a PDF that is moved by dragging, and works out by itself where the pages lie so that it
 * can paint their shadows. The page sizes in points are stored once the document is ready, and
 * pageGeometries() turns them into pixel rectangles at the current zoom. The zoom commands pass
 * through PreviewScale, which holds the scale within its limits. The scroll bar values serve as
 * the common origin for dragging, zooming and painting, and each scroll is reported through
 * boundsChanged().
 */
#include "stages/PreviewPDFView.h"

#include <platform/MainQueue.h>

#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace stages {

namespace {
// The pointer may have left while the cursor was set: it is set once more a moment later.
constexpr double kCursorRecheckDelay = 0.3;
// The page shadow: how far it reaches beyond the page, how far down it falls, and how dark it is
// next to the page.
constexpr int kShadowReach = 5;
constexpr int kShadowDrop = 1;
constexpr double kShadowAlpha = 0.22;
}  // namespace

// With 1012 pixels of view, 12 of margins and a page of 600 points at 4/3 pixels a point, the page
// is 800 pixels wide and the scale 1000 / 800 = 1.25.
double PreviewScale::sizeToFit(double viewportWidth, double marginsWidth, double pointWidth,
                               double pixelsPerPoint) {
  const double pagePixels = pointWidth * pixelsPerPoint;
  const double available = viewportWidth - marginsWidth;
  // Written as negated comparisons so that a NaN, for which every comparison is false, also ends
  // in 1.0.
  if (!(pagePixels > 0) || !(available > 0)) return 1.0;
  return clamped(available / pagePixels);
}

// A step from 1.0 gives 1.25, while one from 15 would give 18.75 and stops at 16.
double PreviewScale::zoomedIn(double scale) {
  return clamped(scale * zoomStep);
}

double PreviewScale::zoomedOut(double scale) {
  return clamped(scale / zoomStep);
}

double PreviewScale::clamped(double scale) {
  // std::clamp() would hand a NaN back unchanged; an infinite scale becomes 1.0 as well, not the
  // maximum.
  if (!std::isfinite(scale)) return 1.0;
  return std::clamp(scale, minimum, maximum);
}

PreviewPDFView::PreviewPDFView(QWidget* parent) : QPdfView(parent) {
  setPageMode(PageMode::MultiPage);
  // Only in custom mode does the view lay its pages out by the zoom factor, on which
  // setScaleFactor() and pageGeometries() depend.
  setZoomMode(ZoomMode::Custom);
  setContextMenuPolicy(Qt::NoContextMenu);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  viewport()->setCursor(Qt::OpenHandCursor);
  // No background of its own: the view paints its surroundings in the palette's dark colour.
  viewport()->setAutoFillBackground(false);
  QPalette clear = palette();
  clear.setColor(QPalette::Dark, Qt::transparent);
  setPalette(clear);
  connect(this, &QPdfView::documentChanged, this, [this](QPdfDocument* shown) {
    // Without this, a document shown earlier would still trigger rememberPageSizes() whenever its
    // status changed.
    disconnect(m_documentStatusObservation);
    if (shown)
      m_documentStatusObservation =
          connect(shown, &QPdfDocument::statusChanged, this, &PreviewPDFView::rememberPageSizes);
    // Called directly as well, because a document that is already open when it is set sends no
    // further status change.
    rememberPageSizes();
  });
}

void PreviewPDFView::rememberPageSizes() {
  m_pagePointSizes.clear();
  const QPdfDocument* pdf = document();
  if (!pdf || pdf->status() != QPdfDocument::Status::Ready) return;
  for (int page = 0; page < pdf->pageCount(); ++page) m_pagePointSizes << pdf->pagePointSize(page);
  viewport()->update();
}

// With margins of 6, a spacing of 3 and a viewport 300 wide, a page of 100 by 200 lies at x = (300
// - 100) / 2 = 100 and y = 6, and the next page starts at y = 6 + 200 + 3 = 209.
QList<QRect> PreviewPDFView::pageGeometries() const {
  const double scale = pixelsPerPoint() * zoomFactor();
  QList<QSize> sizes;
  int widest = 0;
  for (const QSizeF& points : m_pagePointSizes) {
    sizes << (points * scale).toSize();
    widest = std::max(widest, sizes.last().width());
  }
  const QMargins margins = documentMargins();
  const int documentWidth = std::max(widest + margins.left() + margins.right(), viewport()->width());
  QList<QRect> pages;
  int top = margins.top();
  for (const QSize& size : sizes) {
    pages << QRect(QPoint((documentWidth - size.width()) / 2, top), size);
    top += size.height() + pageSpacing();
  }
  return pages;
}

void PreviewPDFView::paintEvent(QPaintEvent* event) {
  // The shadows come first, so that the pages cover their inner part and only the rim is left to
  // see.
  paintPageShadows(event->rect());
  QPdfView::paintEvent(event);
}

void PreviewPDFView::paintPageShadows(const QRect& dirty) {
  if (m_pagePointSizes.isEmpty()) return;
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(dirty);
  painter.setPen(Qt::NoPen);
  const QPoint origin = boundsOrigin();
  painter.translate(-origin);
  // Widened by the shadow's reach, so that a page just outside the view still casts its shadow
  // into it.
  const QRect visible =
      QRect(origin, viewport()->size()).adjusted(-kShadowReach, -kShadowReach, kShadowReach, kShadowReach);
  // Each of the five rings gets an alpha of 0.22 / 5 = 0.044; where all five overlap they add up
  // to about 0.2, and at the outer rim a single one remains.
  QColor shadow = palette().color(QPalette::Shadow);
  // Rings that grow fainter outwards; their overlap next to the page is the darkest.
  shadow.setAlphaF(kShadowAlpha / kShadowReach);
  painter.setBrush(shadow);
  for (const QRect& page : pageGeometries()) {
    // The pages run from top to bottom, so none after this one can be visible.
    if (page.top() > visible.bottom()) break;
    if (!page.intersects(visible)) continue;
    for (int ring = kShadowReach; ring > 0; --ring)
      painter.drawRoundedRect(QRectF(page).adjusted(-ring, -ring + kShadowDrop, ring, ring + kShadowDrop),
                              ring, ring);
  }
}

double PreviewPDFView::pixelsPerPoint() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return (screen ? screen->logicalDotsPerInch() : 72.0) / 72.0;
}

void PreviewPDFView::setScaleFactor(double scale) {
  setZoomFactor(PreviewScale::clamped(scale));
}

double PreviewPDFView::scaleFactorForSizeToFit() const {
  // Stays 0 until the page sizes are known, and sizeToFit() then answers 1.0.
  double widest = 0;
  for (const QSizeF& points : m_pagePointSizes) widest = std::max(widest, points.width());
  const QMargins margins = documentMargins();
  // The width the vertical scroll bar leaves, when it shows or will show once the pages are laid out.
  int width = viewport()->width();
  // A bar that already shows has been left out of the viewport's width, and subtracting it again
  // would count it twice.
  if (!verticalScrollBar()->isVisibleTo(this) && verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
    width -= verticalScrollBar()->sizeHint().width();
  return PreviewScale::sizeToFit(width, margins.left() + margins.right(), widest, pixelsPerPoint());
}

void PreviewPDFView::zoomIn() {
  zoomKeepingCentre(PreviewScale::zoomedIn(scaleFactor()));
}

void PreviewPDFView::zoomOut() {
  zoomKeepingCentre(PreviewScale::zoomedOut(scaleFactor()));
}

void PreviewPDFView::zoomToFitSize() {
  setScaleFactor(scaleFactorForSizeToFit());
}

// The centre is scaled with the document: in a view 400 wide with its origin at 100 the centre is
// 300, a zoom from 1 to 1.25 takes it to 375, and the new origin is 375 - 200 = 175. The scale has
// to be set before scrolling, because the scroll bars cut a value to the range of the present
// layout.
void PreviewPDFView::zoomKeepingCentre(double scale) {
  const double old = scaleFactor();
  if (scale == old || !(old > 0)) return;
  const QSize visible = viewport()->size();
  const QPointF centre = QPointF(boundsOrigin()) + QPointF(visible.width() / 2.0, visible.height() / 2.0);
  setScaleFactor(scale);
  const QPointF moved = centre * (scale / old);
  scrollToOrigin(QPoint(int(std::lround(moved.x() - visible.width() / 2.0)),
                        int(std::lround(moved.y() - visible.height() / 2.0))));
}

QPoint PreviewPDFView::boundsOrigin() const {
  return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

// Each bar that changes leads to its own scrollContentsBy(), so a slanting move emits
// boundsChanged() twice, the first time with only the horizontal value updated.
void PreviewPDFView::scrollToOrigin(const QPoint& origin) {
  horizontalScrollBar()->setValue(origin.x());
  verticalScrollBar()->setValue(origin.y());
}

void PreviewPDFView::scrollContentsBy(int dx, int dy) {
  QPdfView::scrollContentsBy(dx, dy);
  Q_EMIT boundsChanged();
}

void PreviewPDFView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();  // no context menu
}

void PreviewPDFView::mousePressEvent(QMouseEvent* event) {
  // No selection and no links: a press only takes hold of the page.
  viewport()->setCursor(Qt::ClosedHandCursor);
  m_dragging = event->button() == Qt::LeftButton;
  m_lastDragPosition = event->position().toPoint();
  setFocus(Qt::MouseFocusReason);
  event->accept();
}

void PreviewPDFView::mouseReleaseEvent(QMouseEvent* event) {
  viewport()->setCursor(Qt::OpenHandCursor);
  m_dragging = false;
  event->accept();
}

void PreviewPDFView::mouseMoveEvent(QMouseEvent* event) {
  // The held buttons are checked too, so a drag whose release never arrived here does not go on.
  if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
    event->accept();  // moving alone does nothing
    return;
  }
  viewport()->setCursor(Qt::ClosedHandCursor);
  const QPoint position = event->position().toPoint();
  // The step since the last move, not since the press: moving the hand up by 20 gives -20, which
  // raises the vertical origin by 20.
  const QPoint delta = position - m_lastDragPosition;
  m_lastDragPosition = position;
  // The page follows the hand.
  scrollToOrigin(boundsOrigin() - delta);
  event->accept();
}

void PreviewPDFView::enterEvent(QEnterEvent* event) {
  QPdfView::enterEvent(event);
  viewport()->setCursor(Qt::OpenHandCursor);
  QPointer<PreviewPDFView> self(this);
  platform::MainQueue::after(
      kCursorRecheckDelay,
      [self] {
        if (self && self->window() && self->rect().contains(self->mapFromGlobal(QCursor::pos())))
          self->viewport()->setCursor(self->m_dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
      },
      this);
}

void PreviewPDFView::leaveEvent(QEvent* event) {
  QPdfView::leaveEvent(event);
  viewport()->setCursor(Qt::ArrowCursor);
}

// An ignored key event is offered to the parent widget, and the early return keeps the base class
// from handling it first.
void PreviewPDFView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    // The space bar belongs to the view around this one.
    event->ignore();
    return;
  }
  QPdfView::keyPressEvent(event);
}

}  // namespace stages
