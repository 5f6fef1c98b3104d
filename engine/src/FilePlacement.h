// Putting a finished file at its destination without ever losing the file that was there: the
// new content is staged beside the destination, and only a complete file is renamed into place.
#pragma once

#include <platform/FileOperations.h>

#include <QString>

namespace engine::placement {

// True when something (also a dangling symbolic link) is at path.
bool pathExists(const QString& path);

// The first free name "<base> <n>.pdf" (n = 2, 3, ...) in the destination's folder, where base
// is the destination's file name without its last extension. Empty when none is free.
QString nextFreeName(const QString& destination);

// Moves source to a new hidden file in destination's folder and flushes it to disk. On the same
// file system this is a rename; otherwise the content is copied (keeping the modification date)
// and source removed. stagedPath receives the new file's path.
platform::Result<> stageBeside(const QString& source, const QString& destination, QString* stagedPath);

enum class Existing {
  MustBeAbsent,  // fails with alreadyExists set when something is at the destination
  Replace,       // the rename replaces the file at the destination in one step
};

// Renames a staged file to destination. alreadyExists (optional) tells a refused MustBeAbsent.
platform::Result<> renameIntoPlace(const QString& staged, const QString& destination, Existing existing,
                                   bool* alreadyExists = nullptr);

// Removes a file if present; failures are ignored (used for files nobody needs any more).
void discard(const QString& path);

}  // namespace engine::placement
