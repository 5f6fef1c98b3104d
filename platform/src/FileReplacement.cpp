// Replacing a file with no moment at which its name holds nothing: stage beside, link the old file
// into the Trash, rename the new one over the name.
#include "platform/FileReplacement.h"

#include "SystemFiles.h"
#include "TrashFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <optional>

namespace platform {

namespace {

using files::errnoText;

// Errors of link() that mean this file system, or this file, cannot have a second name.
bool meansNoHardLink(int error) {
  return error == EXDEV || error == EPERM || error == EMLINK || error == ENOTSUP || error == EOPNOTSUPP ||
         error == ENOSYS;
}

int syncFile(const QByteArray& path) {
  files::FdCloser fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  if (::fsync(fd.get()) != 0) return errno;
  return fd.close();
}

// Puts the old file into the Trash while it keeps its name: a hard link in the Trash of its
// volume, else a verified copy (in that Trash, or in the home Trash when its volume has none).
Result<QString> linkIntoTrash(const QString& absolute, const struct stat& old,
                              std::optional<trash::TrashFolder>* usedFolder) {
  const QByteArray native = QFile::encodeName(absolute);
  const auto copyThere = [&](const QByteArray& target) { return files::copyVerified(native, target); };
  *usedFolder = trash::folderOnVolume(absolute, old.st_dev);
  if (*usedFolder) {
    int linkError = 0;
    Result<QString> linked = trash::putInTrash(**usedFolder, absolute, [&](const QByteArray& target) {
      if (::link(native.constData(), target.constData()) == 0) return 0;
      linkError = errno;
      return linkError;
    });
    if (linked || !meansNoHardLink(linkError)) return linked;
    if (S_ISLNK(old.st_mode))
      return Result<QString>::failure(QStringLiteral("a symbolic link cannot be copied into the Trash"));
    return trash::putInTrash(**usedFolder, absolute, copyThere);
  }
  if (S_ISLNK(old.st_mode))
    return Result<QString>::failure(QStringLiteral("there is no usable Trash on the volume of the file"));
  *usedFolder = trash::homeFolder(absolute);
  if (!*usedFolder) return Result<QString>::failure(QStringLiteral("there is no usable Trash"));
  return trash::putInTrash(**usedFolder, absolute, copyThere);
}

}  // namespace

Result<Replacement> replaceFile(const QString& destination, const QString& newFile, TrashPolicy policy,
                                NewFile use, const PrepareNewFile& prepare) {
  const QString absolute = QDir::cleanPath(QFileInfo(destination).absoluteFilePath());
  const QString what =
      QStringLiteral("The file could not be saved as \"") + absolute + QStringLiteral("\": ");
  const auto failure = [&](const QString& reason) { return Result<Replacement>::failure(what + reason); };
  const QByteArray nativeDestination = QFile::encodeName(absolute);
  const QByteArray nativeNew = QFile::encodeName(newFile);
  const QByteArray nativeFolder = QFile::encodeName(QFileInfo(absolute).absolutePath());

  struct stat source;
  if (::stat(nativeNew.constData(), &source) != 0) return failure(errnoText(errno));
  if (!S_ISREG(source.st_mode)) return failure(QStringLiteral("\"%1\" is not a file").arg(newFile));
  struct stat folder;
  if (::stat(nativeFolder.constData(), &folder) != 0) return failure(errnoText(errno));
  struct stat old;
  bool present = ::lstat(nativeDestination.constData(), &old) == 0;
  if (!present && errno != ENOENT) return failure(errnoText(errno));
  if (present && S_ISDIR(old.st_mode)) return failure(QStringLiteral("a folder has that name"));
  if (present && policy == TrashPolicy::KeepExisting) {
    Result<Replacement> taken = failure(QStringLiteral("a file has that name already"));
    taken.value.nameTaken = true;
    return taken;
  }
  // The new file already is the file under the name: there is nothing to replace.
  if (present && old.st_dev == source.st_dev && old.st_ino == source.st_ino)
    return Result<Replacement>::success({});

  // The new content, complete and on disk under a hidden name beside the destination.
  const QByteArray staged = QFile::encodeName(files::hiddenNameBeside(absolute));
  bool renamed = false;
  if (use == NewFile::Move && source.st_dev == folder.st_dev) {
    const int error = files::renameNoReplace(nativeNew.constData(), staged.constData());
    if (error && error != EXDEV) return failure(errnoText(error));
    renamed = !error;
  }
  const auto unstage = [&] {
    if (renamed)
      ::rename(staged.constData(), nativeNew.constData());
    else
      ::unlink(staged.constData());
  };
  if (renamed) {
    if (const int error = syncFile(staged)) {
      unstage();
      return failure(errnoText(error));
    }
  } else if (const int error = files::copyVerified(nativeNew, staged)) {
    return failure(errnoText(error));
  }
  if (prepare) {
    const Result<> prepared = prepare(QFile::decodeName(staged));
    if (!prepared) {
      unstage();
      return Result<Replacement>::failure(prepared.error);
    }
  }
  // After prepare: a read-only mode would keep it from writing the file's attributes.
  if (present && S_ISREG(old.st_mode)) ::chmod(staged.constData(), old.st_mode & 07777);

  Replacement outcome;
  if (!present || policy == TrashPolicy::KeepExisting) {
    const int error = files::renameNoReplace(staged.constData(), nativeDestination.constData());
    if (error == EEXIST && policy != TrashPolicy::KeepExisting) {
      // Another program made a file under the name meanwhile: it is replaced as policy says.
      present = ::lstat(nativeDestination.constData(), &old) == 0;
    } else if (error) {
      unstage();
      Result<Replacement> failed =
          failure(error == EEXIST ? QStringLiteral("a file has that name already") : errnoText(error));
      failed.value.nameTaken = error == EEXIST;
      return failed;
    }
  }
  if (present && policy != TrashPolicy::KeepExisting) {
    std::optional<trash::TrashFolder> trashFolder;
    if (policy == TrashPolicy::MoveToTrash) {
      const Result<QString> trashed = linkIntoTrash(absolute, old, &trashFolder);
      if (!trashed) {
        unstage();
        Result<Replacement> refused =
            failure(QStringLiteral("the file under that name could not be moved to the Trash, so it "
                                   "was kept (") +
                    trashed.error + QStringLiteral(")"));
        refused.value.trashRefused = true;
        return refused;
      }
      outcome.trashedPath = trashed.value;
    }
    // The one step in which the name changes from the old file to the new one.
    if (::rename(staged.constData(), nativeDestination.constData()) != 0) {
      const int error = errno;
      if (trashFolder) trash::removeEntry(*trashFolder, outcome.trashedPath);
      unstage();
      return failure(errnoText(error));
    }
  }
  // The rename is on disk once its folder is; a folder that cannot be flushed changes nothing.
  files::syncFolder(nativeFolder);
  if (use == NewFile::Move && !renamed) ::unlink(nativeNew.constData());
  return Result<Replacement>::success(outcome);
}

}  // namespace platform
