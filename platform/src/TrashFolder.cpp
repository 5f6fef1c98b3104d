// The freedesktop Trash on Linux: the home Trash, the volumes' own, and their info files.
#include "TrashFolder.h"

#include "SystemFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace platform::trash {

namespace {

// A folder of ours with mode 0700, never a symbolic link or someone else's folder.
bool ensurePrivateFolder(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info;
  // mkdir also fails with EEXIST for a file or a link of that name, so what is there is looked at
  // afterwards. lstat does not follow a link, which therefore fails the S_ISDIR test.
  return ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

bool prepareTrash(const QString& root) {
  return ensurePrivateFolder(root) && ensurePrivateFolder(root + QStringLiteral("/files")) &&
         ensurePrivateFolder(root + QStringLiteral("/info"));
}

// The mount point above path: the highest folder on the same device.
QString topDirectoryOf(const QString& absolute, dev_t device) {
  QString top = QFileInfo(absolute).absolutePath();
  while (top != QStringLiteral("/")) {
    const QString parent = QFileInfo(top).absolutePath();
    struct stat info;
    // For /mnt/usb/a/b.txt on a volume mounted at /mnt/usb the climb goes from /mnt/usb/a to
    // /mnt/usb and stops there, since /mnt is on another device. A parent that cannot be examined
    // ends it too.
    if (::stat(QFile::encodeName(parent).constData(), &info) != 0 || info.st_dev != device) break;
    top = parent;
  }
  return top;
}

QString dataHome() {
  QString home = qEnvironmentVariable("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored like an unset one, since it would depend on the working
  // directory.
  if (home.isEmpty() || !QDir::isAbsolutePath(home))
    home = QDir::homePath() + QStringLiteral("/.local/share");
  return home;
}

// Never trash the Trash itself (or a folder holding it) into itself.
bool holds(const QString& absolute, const QString& trashRoot) {
  // The added slash limits the match to whole path components: /data/Tr does not hold /data/Trash,
  // while /data does.
  return trashRoot == absolute || trashRoot.startsWith(absolute + QLatin1Char('/'));
}

QString infoPathOf(const TrashFolder& folder, const QString& name) {
  return folder.root + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
}

}  // namespace

QString TrashFolder::pathInInfo(const QString& absolute) const {
  if (topDir.isEmpty()) return absolute;
  // With topDir /mnt/usb, /mnt/usb/a/b.txt becomes a/b.txt: eight characters and the slash go. The
  // root folder is itself the slash, so there only one character goes.
  return topDir == QStringLiteral("/") ? absolute.mid(1) : absolute.mid(topDir.size() + 1);
}

std::optional<TrashFolder> homeFolder(const QString& absolute) {
  const QString home = dataHome();
  const QString root = QDir::cleanPath(home + QStringLiteral("/Trash"));
  // holds() is asked before any folder is made, so a refused item leaves no new Trash behind.
  if (holds(absolute, root) || !QDir().mkpath(home) || !prepareTrash(root)) return std::nullopt;
  return TrashFolder{root, QString()};
}

std::optional<TrashFolder> folderOnVolume(const QString& absolute, dev_t device) {
  const QString home = dataHome();
  // Tested before the devices are compared, as the home Trash may lie on another volume mounted
  // somewhere below the item.
  if (holds(absolute, QDir::cleanPath(home + QStringLiteral("/Trash")))) return std::nullopt;
  struct stat homeInfo;
  if (!QDir().mkpath(home) || ::stat(QFile::encodeName(home).constData(), &homeInfo) != 0)
    return std::nullopt;
  if (homeInfo.st_dev == device) return homeFolder(absolute);

  const QString top = topDirectoryOf(absolute, device);
  const QString uid = QString::number(::getuid());
  // An empty prefix for the root gives /.Trash instead of //.Trash, which the text comparison in
  // holds() would not match.
  const QString prefix = top == QStringLiteral("/") ? QString() : top;
  // $topdir/.Trash/$uid when an administrator made a shared, sticky .Trash; else $topdir/.Trash-$uid.
  const QString shared = prefix + QStringLiteral("/.Trash");
  struct stat info;
  if (::lstat(QFile::encodeName(shared).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
      (info.st_mode & S_ISVTX)) {
    const QString root = shared + QLatin1Char('/') + uid;
    // When the shared folder cannot be used, control falls through to the user's own .Trash-$uid.
    if (!holds(absolute, root) && prepareTrash(root)) return TrashFolder{root, top};
  }
  const QString own = prefix + QStringLiteral("/.Trash-") + uid;
  if (!holds(absolute, own) && prepareTrash(own)) return TrashFolder{own, top};
  return std::nullopt;
}

Result<QString> putInTrash(const TrashFolder& folder, const QString& absolute, const PlaceItem& place) {
  // Percent-encoding keeps the slashes but encodes a space or a line break in a name, so Path
  // stays on one line; /a b.txt is written as /a%20b.txt.
  const QString infoText = QStringLiteral("[Trash Info]\nPath=") +
                           QString::fromLatin1(QUrl::toPercentEncoding(folder.pathInInfo(absolute), "/")) +
                           QStringLiteral("\nDeletionDate=") +
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
                           QStringLiteral("\n");
  const QByteArray infoBytes = infoText.toUtf8();
  const QFileInfo itemInfo(absolute);
  for (int attempt = 1; attempt < 10000; ++attempt) {
    QString name = itemInfo.fileName();
    if (attempt > 1) {
      // Only the last suffix is split off, and none from a folder: on the second attempt a.tar.gz
      // becomes a.tar (2).gz, and the folder v1.2 becomes v1.2 (2).
      const QString suffix = itemInfo.isDir() ? QString() : itemInfo.suffix();
      const QString base = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
      name = base + QStringLiteral(" (%1)").arg(attempt) +
             (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    }
    // The info file is made first with O_EXCL: it reserves the name in the Trash, and a Trash
    // never holds an item that no info file describes.
    const QByteArray infoPath = QFile::encodeName(infoPathOf(folder, name));
    files::FdCloser info(::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (info.get() < 0) {
      if (errno == EEXIST) continue;
      return Result<QString>::failure(files::errnoText(errno));
    }
    int error = files::writeAll(info.get(), infoBytes.constData(), static_cast<size_t>(infoBytes.size()));
    // Flushed and closed before place runs, so a late write error still stops the attempt while
    // the item is untouched.
    if (!error && ::fsync(info.get()) != 0) error = errno;
    if (!error) error = info.close();
    if (error) {
      ::unlink(infoPath.constData());
      return Result<QString>::failure(files::errnoText(error));
    }
    const QString target = folder.root + QStringLiteral("/files/") + name;
    if (const int placeError = place(QFile::encodeName(target))) {
      ::unlink(infoPath.constData());
      if (placeError == EEXIST) continue;  // a stray entry in files/ without its info file
      return Result<QString>::failure(files::errnoText(placeError));
    }
    return Result<QString>::success(target);
  }
  return Result<QString>::failure(QStringLiteral("too many items of that name in the Trash"));
}

// target must be a path that putInTrash() returned for the same folder: the info file's name is
// derived from its last component, so a (2).txt leads to a (2).txt.trashinfo.
void removeEntry(const TrashFolder& folder, const QString& target) {
  ::unlink(QFile::encodeName(target).constData());
  ::unlink(QFile::encodeName(infoPathOf(folder, QFileInfo(target).fileName())).constData());
}

}  // namespace platform::trash
