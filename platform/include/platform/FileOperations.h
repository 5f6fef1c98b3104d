// File services the Parts ask of the platform: Trash, tags, dates.
#pragma once

#include "platform/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// Moves the file or folder to the freedesktop Trash: the home Trash ($XDG_DATA_HOME/Trash) for
// items on its volume, else the volume's own .Trash/$uid or .Trash-$uid. Only renames, never copies
// or deletes: when no Trash can take the item it stays and the result says why. trashedPath
// receives the place in the Trash.
Result<> moveToTrash(const QString& path, QString* trashedPath = nullptr);

// The file's tags (extended attribute user.xdg.tags, comma-separated). A file system without
// extended attributes, or a file without the attribute, has no tags: an empty list, no error.
// A missing file is an error.
Result<> readTags(const QString& path, QStringList* tags);

// Sets the file's tags; an empty list removes the attribute. No xattr support: success, no tags.
// A tag containing a comma is refused (the attribute has no escape for it); blanks are dropped.
Result<> writeTags(const QString& path, const QStringList& tags);

// Copies source to destination (which must not exist), keeping the modification date and the
// permissions. The copy is written under a hidden name in the destination's folder and renamed
// into place when complete, so a failure never leaves a partial file or replaces one.
Result<> copyKeepingDates(const QString& source, const QString& destination);

// Writes data into a new file at path (which must not exist) with every write checked and flushes
// it to disk; a failure removes the file again and says why in the system's words.
Result<> writeNewFile(const QString& path, const QByteArray& data);

// Moves a file that cannot be used out of the way instead of writing over it, so that what is in
// it can still be recovered by hand: renames it to path + ".corrupt-" + the local time
// (yyyyMMdd-HHmmss), with "-2", "-3" ... added when that name is taken. The value is the new path.
Result<QString> moveAside(const QString& path);

// Sets the modification date (and access date to the same value).
Result<> setModificationDate(const QString& path, const QDateTime& date);

// The creation (birth) date where the file system records it, else nothing.
std::optional<QDateTime> creationDate(const QString& path);

// Records a creation date where that is possible. Linux has no call to set a birth time, so this
// only succeeds when the file already has that date (to the second); callers treat a false
// result as "not kept".
bool setCreationDate(const QString& path, const QDateTime& date);

}  // namespace platform
