// Putting a complete file under a name, so that the name never names nothing and never a part of a
// file: it names the old file until the new one is complete and in place, then the new one. Every
// program that saves over a file goes through replaceFile: the engine's batch (and with it pdvx and
// the automation front ends), the application's writer for "save", "save as" over an existing file
// and "overwrite without Trash", and the bitmap conversion.
#pragma once

#include "platform/Result.h"

#include <QString>

#include <functional>

namespace platform {

// What becomes of a file that is already under the name.
enum class TrashPolicy {
  // It goes to the freedesktop Trash first: hard-linked into the Trash of its volume (the info
  // file written first), or, where no link can be made (a file system without hard links, no
  // Trash on its volume), copied into a Trash and the copy read back and compared. Only then is
  // the new file renamed over the name. When it cannot go to the Trash, it stays and the call fails.
  MoveToTrash,
  // It is replaced by the rename, without a copy anywhere.
  Discard,
  // It stays: the call fails with nameTaken set, and nothing changes.
  KeepExisting,
};

// What becomes of the new file.
enum class NewFile {
  Move,  // it is used up: renamed into place on the same file system, else copied and then removed
  Copy,  // it stays where it is, and the name gets a copy
};

struct Replacement {
  QString trashedPath;     // where the old file is in the Trash; empty when none went there
  bool nameTaken = false;  // set on the failure of KeepExisting because something has the name
  // Set on the failure of MoveToTrash because no Trash took the old file, which is still there:
  // a caller may ask the user and call again with Discard.
  bool trashRefused = false;
};

// Runs on the new file under its hidden name beside the destination, just before it takes the
// name (to give it tags, say); a failure ends the call with that message and nothing replaced.
using PrepareNewFile = std::function<Result<>(const QString& stagedPath)>;

// Puts newFile (a regular file) at destination. The new content is first made complete under a
// hidden name in destination's folder: renamed there when it is on the same file system, else
// copied with every write checked, flushed to disk and compared with newFile. A file under the
// name is then dealt with as policy says, and the new file renamed over the name in one step; the
// new file keeps the old file's permissions. When the call fails, the name holds what it held
// before, newFile is where it was, and nothing is left beside the destination; the message says
// why in the system's own words ("No space left on device"). A kill at any moment leaves the name
// naming the old file or the new one, complete (at worst a hidden ".part" beside it, and an old
// file that is both in the Trash and still under its name).
Result<Replacement> replaceFile(const QString& destination, const QString& newFile, TrashPolicy policy,
                                NewFile use = NewFile::Move, const PrepareNewFile& prepare = {});

}  // namespace platform
