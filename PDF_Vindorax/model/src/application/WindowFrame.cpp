/*
 * Fits a stored window frame into the area it overlaps most, moving it but never resizing it. An
 * invalid frame, one outside all areas or one larger than the chosen area gives nothing.
 */
#include "model/application/WindowFrame.h"

#include <algorithm>

namespace model {

std::optional<QRect> restorableWindowFrame(const QRect& stored, const QList<QRect>& areas) {
  if (!stored.isValid()) return std::nullopt;
  const QRect* best = nullptr;
  qint64 bestOverlap = 0;
  for (const QRect& area : areas) {
    const QRect overlap = area.intersected(stored);
    const qint64 size = overlap.isValid() ? qint64(overlap.width()) * overlap.height() : 0;
    if (size > bestOverlap) {
      bestOverlap = size;
      best = &area;
    }
  }
  if (!best || stored.width() > best->width() || stored.height() > best->height()) return std::nullopt;
  QRect frame = stored;
  // The size test above keeps the upper bound from falling below the lower one, as clamp requires.
  // QRect's right() is left + width - 1, hence the + 1: in an area from 0 to 1919, a frame 800
  // wide may start at 1120 at most.
  frame.moveLeft(std::clamp(frame.left(), best->left(), best->right() - frame.width() + 1));
  frame.moveTop(std::clamp(frame.top(), best->top(), best->bottom() - frame.height() + 1));
  return frame;
}

}  // namespace model
