// File services on Linux: the freedesktop Trash, tags in user.xdg.tags, dates through utimensat/statx.
#include "platform/FileOperations.h"

#include "SystemFiles.h"
#include "TrashFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

// All tags of a file share this one attribute, as UTF-8 text separated by commas; readTags() and
// writeTags() both depend on that form.
constexpr char kTagsAttribute[] = "user.xdg.tags";

using files::errnoText;

// The error number is passed in instead of being read from errno here, so a caller can report one
// it saved before its cleanup calls.
Result<> errnoFailure(const QString& what, const QString& path, int error) {
  return Result<>::failure(what + QStringLiteral(" \"") + path + QStringLiteral("\": ") + errnoText(error));
}

// File systems without user attributes (and some FUSE mounts) answer one of these.
bool meansNoAttributeSupport(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// Seconds are rounded down, also before 1970, because tv_nsec must lie between 0 and 999999999.
// For -1500 ms the seconds are -((1500 + 999) / 1000) = -2 and the rest is (-1500 + 2000) *
// 1000000 = 500000000 ns; plain division would give -1 s and a negative rest.
timespec toTimespec(const QDateTime& date) {
  const qint64 ms = date.toMSecsSinceEpoch();
  timespec value;
  value.tv_sec = static_cast<time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
  value.tv_nsec = static_cast<long>((ms - static_cast<qint64>(value.tv_sec) * 1000) * 1000000);
  return value;
}

}  // namespace

// Trashes the item itself, so a symbolic link goes and its target stays. The volume comes from the
// item's own device number, since a rename works only within one file system. trashedPath, when
// given, is cleared first and filled only on success.
Result<> moveToTrash(const QString& path, QString* trashedPath) {
  if (trashedPath) trashedPath->clear();
  const QString what = QStringLiteral("Could not move \"") + path + QStringLiteral("\" to the Trash: ");
  // Cleaning also drops a trailing slash, with which lstat() would follow a symbolic link to its
  // target.
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QByteArray nativeItem = QFile::encodeName(absolute);
  struct stat item;
  if (::lstat(nativeItem.constData(), &item) != 0) return Result<>::failure(what + errnoText(errno));
  if (absolute == QStringLiteral("/"))
    return Result<>::failure(what + QStringLiteral("the root folder cannot be trashed"));

  const std::optional<trash::TrashFolder> folder = trash::folderOnVolume(absolute, item.st_dev);
  if (!folder)
    return Result<>::failure(what + QStringLiteral("there is no usable Trash on the volume of the file"));
  // Only a rename: the item is never copied and deleted, so a refusal leaves it where it was.
  const Result<QString> trashed = trash::putInTrash(*folder, absolute, [&](const QByteArray& target) {
    // The callback hands back an error number, 0 for success; a name already taken in the Trash is
    // refused instead of overwritten.
    return files::renameNoReplace(nativeItem.constData(), target.constData());
  });
  if (!trashed) return Result<>::failure(what + trashed.error);
  if (trashedPath) *trashedPath = trashed.value;
  return Result<>::success();
}

// A file without the attribute, or on a file system that has none, counts as having no tags and
// succeeds with an empty list. A path that cannot be examined is a failure.
Result<> readTags(const QString& path, QStringList* tags) {
  QStringList ignored;
  // With a null tags the result goes into a local list, so the code below needs no further checks.
  if (!tags) tags = &ignored;
  tags->clear();
  const QByteArray native = QFile::encodeName(path);
  struct stat info;
  if (::stat(native.constData(), &info) != 0)
    return errnoFailure(QStringLiteral("Could not read the tags of"), path, errno);

  QByteArray value;
  for (;;) {
    // A call with size 0 only asks for the length. The value can change before the second call
    // fetches it, hence the loop: when it grew, both calls are made again.
    const ssize_t size = ::getxattr(native.constData(), kTagsAttribute, nullptr, 0);
    if (size < 0) {
      if (errno == ENODATA || meansNoAttributeSupport(errno)) return Result<>::success();
      return errnoFailure(QStringLiteral("Could not read the tags of"), path, errno);
    }
    value.resize(static_cast<qsizetype>(size));
    const ssize_t read =
        ::getxattr(native.constData(), kTagsAttribute, value.data(), static_cast<size_t>(size));
    if (read >= 0) {
      // The value may have shrunk since its length was asked; the surplus bytes must not become
      // part of the last tag.
      value.truncate(static_cast<qsizetype>(read));
      break;
    }
    if (errno != ERANGE) {  // ERANGE: the attribute grew between the two calls
      if (errno == ENODATA) return Result<>::success();
      return errnoFailure(QStringLiteral("Could not read the tags of"), path, errno);
    }
  }
  // Empty pieces are dropped and blanks trimmed: "red, blue ,,x" gives red, blue and x.
  for (const QString& tag : QString::fromUtf8(value).split(QLatin1Char(','))) {
    const QString trimmed = tag.trimmed();
    if (!trimmed.isEmpty()) tags->append(trimmed);
  }
  return Result<>::success();
}

// Replaces the whole set of tags. Every tag is checked before the attribute is touched, so a
// refused list leaves the old tags as they were.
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

  // With nothing left to store the attribute is removed, not written empty. One that is already
  // absent, or a file system without attributes, counts as done.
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

  struct stat info;
  // stat() follows a symbolic link, so a link to a regular file is accepted as the source.
  if (::stat(nativeSource.constData(), &info) != 0) return Result<>::failure(what + errnoText(errno));
  if (!S_ISREG(info.st_mode)) return Result<>::failure(what + QStringLiteral("the source is not a file"));
  struct stat existing;
  // lstat() makes a dangling symbolic link count as an existing destination too.
  if (::lstat(nativeDestination.constData(), &existing) == 0)
    return Result<>::failure(what + QStringLiteral("the destination exists already"));

  // The copy is written under a hidden name beside the destination and renamed when complete, so
  // a failed copy never leaves a partial file under the destination's name.
  const QByteArray temporary = QFile::encodeName(files::hiddenNameBeside(destination));
  if (const int error = files::copyVerified(nativeSource, temporary))
    return Result<>::failure(what + errnoText(error));
  // The check above can be outdated by the time the copy is complete. This rename refuses a name
  // taken meanwhile, and the hidden copy is then removed.
  if (const int error = files::renameNoReplace(temporary.constData(), nativeDestination.constData())) {
    ::unlink(temporary.constData());
    if (error == EEXIST) return Result<>::failure(what + QStringLiteral("the destination exists already"));
    return Result<>::failure(what + errnoText(error));
  }
  return Result<>::success();
}

// Creates the file and never replaces one: O_EXCL fails on any existing name, even a dangling
// symbolic link. That also means the file removed after a failed write is the one made here.
Result<> writeNewFile(const QString& path, const QByteArray& data) {
  const QByteArray native = QFile::encodeName(path);
  files::FdCloser fd(::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) return errnoFailure(QStringLiteral("Could not create"), path, errno);
  int error = files::writeAll(fd.get(), data.constData(), static_cast<size_t>(data.size()));
  if (!error && ::fsync(fd.get()) != 0) error = errno;
  // Closed explicitly because some file systems report a write error only at close. Each step runs
  // only if those before it succeeded, so the first error is the one reported.
  if (!error) error = fd.close();
  if (!error) return Result<>::success();
  ::unlink(native.constData());
  return errnoFailure(QStringLiteral("Could not write"), path, error);
}

Result<QString> moveAside(const QString& path) {
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString aside = path + QStringLiteral(".corrupt-") + stamp;
  // Two files set aside within one second would get the same name, so the second ends in "-2", the
  // next in "-3". exists() is false for a dangling link, hence the extra test.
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
  // The first entry is the access time, the second the modification time; both get the same value.
  const timespec times[2] = {value, value};
  if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
    return errnoFailure(QStringLiteral("Could not set the modification date of"), path, errno);
  return Result<>::success();
}

std::optional<QDateTime> creationDate(const QString& path) {
  struct statx info;
  if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &info) != 0) return std::nullopt;
  // statx() can succeed without a creation time, so only the returned mask tells whether stx_btime
  // was filled in.
  if (!(info.stx_mask & STATX_BTIME)) return std::nullopt;
  const qint64 ms = static_cast<qint64>(info.stx_btime.tv_sec) * 1000 + info.stx_btime.tv_nsec / 1000000;
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Changes nothing on disk: the result says whether the file's creation date already matches. A
// difference of 750 ms counts as equal, 1000 ms does not; an unknown creation date gives false.
bool setCreationDate(const QString& path, const QDateTime& date) {
  if (!date.isValid()) return false;
  const std::optional<QDateTime> current = creationDate(path);
  // Dates that went through a property list keep whole seconds only.
  return current && std::llabs(current->msecsTo(date)) < 1000;
}

}  // namespace platform
