// File services on Linux: the freedesktop Trash, tags in user.xdg.tags, dates through utimensat/statx.
#include "platform/FileOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr char kTagsAttribute[] = "user.xdg.tags";

QString errnoText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

Result<> errnoFailure(const QString& what, const QString& path, int error) {
  return Result<>::failure(what + QStringLiteral(" \"") + path + QStringLiteral("\": ") + errnoText(error));
}

// File systems without user attributes (and some FUSE mounts) answer one of these.
bool meansNoAttributeSupport(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

timespec toTimespec(const QDateTime& date) {
  const qint64 ms = date.toMSecsSinceEpoch();
  timespec value;
  value.tv_sec = static_cast<time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
  value.tv_nsec = static_cast<long>((ms - static_cast<qint64>(value.tv_sec) * 1000) * 1000000);
  return value;
}

class FdCloser {
 public:
  explicit FdCloser(int fd) : m_fd(fd) {}
  ~FdCloser() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Moves the finished copy into place without replacing a file that appeared meanwhile.
int renameNoReplace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without RENAME_NOREPLACE: a hard link fails as well when the name is taken.
  if (::link(from, to) == 0) {
    ::unlink(from);
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP) return errno;
  // Folders, or no hard links here: the destinations are in folders of ours, so a check first
  // leaves only a narrow window.
  struct stat existing;
  if (::lstat(to, &existing) == 0) return EEXIST;
  return ::rename(from, to) == 0 ? 0 : errno;
}

// A freedesktop trash folder: root holds files/ and info/.
struct TrashFolder {
  QString root;
  QString topDir;  // empty for the home trash, whose info files hold absolute paths

  QString pathInInfo(const QString& absolute) const {
    if (topDir.isEmpty()) return absolute;
    return topDir == QStringLiteral("/") ? absolute.mid(1) : absolute.mid(topDir.size() + 1);
  }
};

// A folder of ours with mode 0700, never a symbolic link or someone else's folder.
bool ensurePrivateFolder(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info;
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
    if (::stat(QFile::encodeName(parent).constData(), &info) != 0 || info.st_dev != device) break;
    top = parent;
  }
  return top;
}

std::optional<TrashFolder> trashFolderFor(const QString& absolute, dev_t device) {
  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
    dataHome = QDir::homePath() + QStringLiteral("/.local/share");
  const QString homeTrash = QDir::cleanPath(dataHome + QStringLiteral("/Trash"));
  // Never trash the Trash itself (or a folder holding it) into itself.
  if (homeTrash == absolute || homeTrash.startsWith(absolute + QLatin1Char('/'))) return std::nullopt;
  struct stat home;
  if (!QDir().mkpath(dataHome) || ::stat(QFile::encodeName(dataHome).constData(), &home) != 0)
    return std::nullopt;
  if (home.st_dev == device) {
    if (prepareTrash(homeTrash)) return TrashFolder{homeTrash, QString()};
    return std::nullopt;
  }

  const QString top = topDirectoryOf(absolute, device);
  const QString uid = QString::number(::getuid());
  const QString prefix = top == QStringLiteral("/") ? QString() : top;
  // $topdir/.Trash/$uid when an administrator made a shared, sticky .Trash; else $topdir/.Trash-$uid.
  const QString shared = prefix + QStringLiteral("/.Trash");
  struct stat info;
  if (::lstat(QFile::encodeName(shared).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
      (info.st_mode & S_ISVTX)) {
    const QString root = shared + QLatin1Char('/') + uid;
    if (absolute != root && !root.startsWith(absolute + QLatin1Char('/')) && prepareTrash(root))
      return TrashFolder{root, top};
  }
  const QString own = prefix + QStringLiteral("/.Trash-") + uid;
  if (absolute != own && !own.startsWith(absolute + QLatin1Char('/')) && prepareTrash(own))
    return TrashFolder{own, top};
  return std::nullopt;
}

}  // namespace

Result<> moveToTrash(const QString& path, QString* trashedPath) {
  if (trashedPath) trashedPath->clear();
  const QString what = QStringLiteral("Could not move \"") + path + QStringLiteral("\" to the Trash: ");
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QByteArray nativeItem = QFile::encodeName(absolute);
  struct stat item;
  if (::lstat(nativeItem.constData(), &item) != 0) return Result<>::failure(what + errnoText(errno));
  if (absolute == QStringLiteral("/"))
    return Result<>::failure(what + QStringLiteral("the root folder cannot be trashed"));

  const std::optional<TrashFolder> trash = trashFolderFor(absolute, item.st_dev);
  if (!trash)
    return Result<>::failure(what + QStringLiteral("there is no usable Trash on the volume of the file"));

  // The info file is made first with O_EXCL: it reserves the name in the Trash.
  const QString infoText = QStringLiteral("[Trash Info]\nPath=") +
                           QString::fromLatin1(QUrl::toPercentEncoding(trash->pathInInfo(absolute), "/")) +
                           QStringLiteral("\nDeletionDate=") +
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
                           QStringLiteral("\n");
  const QFileInfo itemInfo(absolute);
  for (int attempt = 1; attempt < 10000; ++attempt) {
    QString name = itemInfo.fileName();
    if (attempt > 1) {
      const QString suffix = itemInfo.isDir() ? QString() : itemInfo.suffix();
      const QString base = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
      name = base + QStringLiteral(" (%1)").arg(attempt) +
             (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    }
    const QByteArray infoPath =
        QFile::encodeName(trash->root + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
    const int infoFd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (infoFd < 0) {
      if (errno == EEXIST) continue;
      return Result<>::failure(what + errnoText(errno));
    }
    const QByteArray infoBytes = infoText.toUtf8();
    const bool written = writeAll(infoFd, infoBytes.constData(), static_cast<size_t>(infoBytes.size()));
    const int writeError = errno;
    ::close(infoFd);
    if (!written) {
      ::unlink(infoPath.constData());
      return Result<>::failure(what + errnoText(writeError));
    }
    const QString target = trash->root + QStringLiteral("/files/") + name;
    const QByteArray nativeTarget = QFile::encodeName(target);
    // Only a rename: the file is never copied and deleted, so a refusal leaves it where it was.
    if (const int error = renameNoReplace(nativeItem.constData(), nativeTarget.constData())) {
      ::unlink(infoPath.constData());
      if (error == EEXIST) continue;  // a stray entry in files/ without its info file
      return Result<>::failure(what + errnoText(error));
    }
    if (trashedPath) *trashedPath = target;
    return Result<>::success();
  }
  return Result<>::failure(what + QStringLiteral("too many items of that name in the Trash"));
}

Result<> readTags(const QString& path, QStringList* tags) {
  QStringList ignored;
  if (!tags) tags = &ignored;
  tags->clear();
  const QByteArray native = QFile::encodeName(path);
  struct stat info;
  if (::stat(native.constData(), &info) != 0)
    return errnoFailure(QStringLiteral("Could not read the tags of"), path, errno);

  QByteArray value;
  for (;;) {
    const ssize_t size = ::getxattr(native.constData(), kTagsAttribute, nullptr, 0);
    if (size < 0) {
      if (errno == ENODATA || meansNoAttributeSupport(errno)) return Result<>::success();
      return errnoFailure(QStringLiteral("Could not read the tags of"), path, errno);
    }
    value.resize(static_cast<qsizetype>(size));
    const ssize_t read =
        ::getxattr(native.constData(), kTagsAttribute, value.data(), static_cast<size_t>(size));
    if (read >= 0) {
      value.truncate(static_cast<qsizetype>(read));
      break;
    }
    if (errno != ERANGE) {  // ERANGE: the attribute grew between the two calls
      if (errno == ENODATA) return Result<>::success();
      return errnoFailure(QStringLiteral("Could not read the tags of"), path, errno);
    }
  }
  for (const QString& tag : QString::fromUtf8(value).split(QLatin1Char(','))) {
    const QString trimmed = tag.trimmed();
    if (!trimmed.isEmpty()) tags->append(trimmed);
  }
  return Result<>::success();
}

Result<> writeTags(const QString& path, const QStringList& tags) {
  const QByteArray native = QFile::encodeName(path);
  struct stat info;
  if (::stat(native.constData(), &info) != 0)
    return errnoFailure(QStringLiteral("Could not set the tags of"), path, errno);

  QStringList kept;
  for (const QString& tag : tags) {
    // The attribute separates tags by commas and has no escape: such a tag would come back split.
    if (tag.contains(QLatin1Char(',')))
      return Result<>::failure(QStringLiteral("Could not set the tags of \"") + path +
                               QStringLiteral("\": the tag \"") + tag +
                               QStringLiteral("\" contains a comma"));
    const QString trimmed = tag.trimmed();
    if (!trimmed.isEmpty()) kept.append(trimmed);
  }

  if (kept.isEmpty()) {
    if (::removexattr(native.constData(), kTagsAttribute) != 0 && errno != ENODATA &&
        !meansNoAttributeSupport(errno))
      return errnoFailure(QStringLiteral("Could not remove the tags of"), path, errno);
    return Result<>::success();
  }
  const QByteArray value = kept.join(QLatin1Char(',')).toUtf8();
  if (::setxattr(native.constData(), kTagsAttribute, value.constData(), static_cast<size_t>(value.size()),
                 0) != 0) {
    if (meansNoAttributeSupport(errno)) return Result<>::success();  // no tags on this file system
    return errnoFailure(QStringLiteral("Could not set the tags of"), path, errno);
  }
  return Result<>::success();
}

Result<> copyKeepingDates(const QString& source, const QString& destination) {
  const QString what = QStringLiteral("Could not copy \"") + source + QStringLiteral("\" to \"") +
                       destination + QStringLiteral("\": ");
  const QByteArray nativeSource = QFile::encodeName(source);
  const QByteArray nativeDestination = QFile::encodeName(destination);

  FdCloser in(::open(nativeSource.constData(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return Result<>::failure(what + errnoText(errno));
  struct stat info;
  if (::fstat(in.get(), &info) != 0) return Result<>::failure(what + errnoText(errno));
  if (!S_ISREG(info.st_mode)) return Result<>::failure(what + QStringLiteral("the source is not a file"));

  struct stat existing;
  if (::lstat(nativeDestination.constData(), &existing) == 0)
    return Result<>::failure(what + QStringLiteral("the destination exists already"));

  // The copy is written under a hidden name beside the destination and renamed when complete, so
  // a failed copy never leaves a partial file under the destination's name.
  const QString folder = QFileInfo(destination).absolutePath();
  QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.") + QFileInfo(destination).fileName() +
                                           QStringLiteral(".XXXXXX"));
  const int outFd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (outFd < 0) return Result<>::failure(what + errnoText(errno));
  FdCloser out(outFd);
  auto abandon = [&](int error) {
    ::unlink(temporary.constData());
    return Result<>::failure(what + errnoText(error));
  };

  QByteArray buffer(1 << 20, Qt::Uninitialized);
  for (;;) {
    const ssize_t got = ::read(in.get(), buffer.data(), static_cast<size_t>(buffer.size()));
    if (got < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    if (got == 0) break;
    if (!writeAll(out.get(), buffer.constData(), static_cast<size_t>(got))) return abandon(errno);
  }
  if (::fchmod(out.get(), info.st_mode & 07777) != 0) return abandon(errno);
  const timespec times[2] = {info.st_atim, info.st_mtim};
  if (::futimens(out.get(), times) != 0) return abandon(errno);
  if (::fsync(out.get()) != 0) return abandon(errno);
  if (const int error = renameNoReplace(temporary.constData(), nativeDestination.constData())) {
    if (error == EEXIST) {
      ::unlink(temporary.constData());
      return Result<>::failure(what + QStringLiteral("the destination exists already"));
    }
    return abandon(error);
  }
  return Result<>::success();
}

Result<QString> moveAside(const QString& path) {
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString aside = path + QStringLiteral(".corrupt-") + stamp;
  for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
    aside = path + QStringLiteral(".corrupt-%1-%2").arg(stamp).arg(n);
  QFile file(path);
  if (!file.rename(aside))
    return Result<QString>::failure(
        QStringLiteral("\"%1\" could not be moved aside: %2").arg(path, file.errorString()));
  return Result<QString>::success(aside);
}

Result<> setModificationDate(const QString& path, const QDateTime& date) {
  if (!date.isValid())
    return Result<>::failure(QStringLiteral("Could not set the modification date of \"") + path +
                             QStringLiteral("\": the date is not valid"));
  const timespec value = toTimespec(date);
  const timespec times[2] = {value, value};
  if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
    return errnoFailure(QStringLiteral("Could not set the modification date of"), path, errno);
  return Result<>::success();
}

std::optional<QDateTime> creationDate(const QString& path) {
  struct statx info;
  if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &info) != 0) return std::nullopt;
  if (!(info.stx_mask & STATX_BTIME)) return std::nullopt;
  const qint64 ms = static_cast<qint64>(info.stx_btime.tv_sec) * 1000 + info.stx_btime.tv_nsec / 1000000;
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

bool setCreationDate(const QString& path, const QDateTime& date) {
  if (!date.isValid()) return false;
  const std::optional<QDateTime> current = creationDate(path);
  // Dates that went through a property list keep whole seconds only.
  return current && std::llabs(current->msecsTo(date)) < 1000;
}

}  // namespace platform
