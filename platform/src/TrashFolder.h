// The freedesktop Trash folders and how an item gets into one: the info file first, which reserves
// the name, then the item under files/.
#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

namespace platform::trash {

// A trash folder: root holds files/ and info/.
struct TrashFolder {
  QString root;
  QString topDir;  // empty for the home trash, whose info files hold absolute paths

  // The item's path as its info file records it.
  QString pathInInfo(const QString& absolute) const;
};

// The trash on the volume of the item at absolute (on device): the home Trash
// ($XDG_DATA_HOME/Trash) when that is on the same volume, else the volume's .Trash/$uid or
// .Trash-$uid. None when no folder can be used, or when the item is the Trash or holds it.
std::optional<TrashFolder> folderOnVolume(const QString& absolute, dev_t device);

// The home Trash wherever it is; none when it cannot be made or the item is the Trash or holds it.
std::optional<TrashFolder> homeFolder(const QString& absolute);

// Puts the item at absolute into the folder under a free name ("name", "name (2).ext", ...):
// writes and flushes the info file, then calls place with the target under files/, which puts the
// item there and answers 0 or an errno (EEXIST: the name is taken, the next one is tried). When
// place fails, the info file goes again. The value is the target used.
using PlaceItem = std::function<int(const QByteArray& target)>;
Result<QString> putInTrash(const TrashFolder& folder, const QString& absolute, const PlaceItem& place);

// Takes an entry out of the trash again (the item at target and its info file), for an operation
// that could not be finished after the item was put there.
void removeEntry(const TrashFolder& folder, const QString& target);

}  // namespace platform::trash
