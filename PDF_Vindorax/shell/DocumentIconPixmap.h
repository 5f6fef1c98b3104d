// The picture of a document icon: its first-page thumbnail, or the theme's PDF icon.
#pragma once

#include <model/documents/DocumentIcon.h>

#include <QPixmap>

namespace shell {

// A pixmap of at most size × size points (device pixels at the given ratio).
QPixmap documentIconPixmap(const model::DocumentIcon& icon, int size, qreal devicePixelRatio);

}  // namespace shell
