// Where a stored window frame may be used again.
#pragma once

#include <QList>
#include <QRect>

#include <optional>

namespace model {

// The stored frame, when it still fits a connected screen: it must overlap one of the screens'
// available areas and be no larger than it; it is then moved just enough to lie wholly inside.
// None when no screen can show it (the screen it was stored on is gone, or was larger).
std::optional<QRect> restorableWindowFrame(const QRect& stored, const QList<QRect>& availableScreenAreas);

}  // namespace model
