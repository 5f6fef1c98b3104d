// The names a batch result takes at its destination (replacing the file there is
// platform::replaceFile's).
#pragma once

#include <QString>

namespace engine::placement {

// True when something (also a dangling symbolic link) is at path.
bool pathExists(const QString& path);

// The first free name "<base> <n>.pdf" (n = 2, 3, ...) in the destination's folder, where base
// is the destination's file name without its last extension. Empty when none is free.
QString nextFreeName(const QString& destination);

// Removes a file if present; failures are ignored (used for files nobody needs any more).
void discard(const QString& path);

}  // namespace engine::placement
