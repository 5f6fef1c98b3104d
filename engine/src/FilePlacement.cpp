// Staging beside the destination, flushing, and renaming into place.
#include "FilePlacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace engine::placement {

namespace {

QString systemError(const QString& what, int error) {
  return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

// Makes sure the file's content has reached the disk before it replaces anything.
bool flushToDisk(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

platform::Result<> copyContent(const QString& source, const QString& target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly))
    return platform::Result<>::failure(
        QStringLiteral("The file %1 could not be read: %2").arg(source, in.errorString()));
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return platform::Result<>::failure(
        QStringLiteral("The file %1 could not be created: %2").arg(target, out.errorString()));
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  while (true) {
    const qint64 n = in.read(buffer.data(), buffer.size());
    if (n < 0 || (n > 0 && out.write(buffer.constData(), n) != n)) {
      const QString reason = n < 0 ? in.errorString() : out.errorString();
      out.close();
      QFile::remove(target);
      return platform::Result<>::failure(
          QStringLiteral("The file %1 could not be copied to %2: %3").arg(source, target, reason));
    }
    if (n == 0) break;
  }
  if (!out.flush()) {
    out.close();
    QFile::remove(target);
    return platform::Result<>::failure(
        QStringLiteral("The file %1 could not be written: %2").arg(target, out.errorString()));
  }
  out.close();
  const QDateTime modified = QFileInfo(source).lastModified();
  if (modified.isValid()) platform::setModificationDate(target, modified);
  return platform::Result<>::success();
}

}  // namespace

bool pathExists(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

QString nextFreeName(const QString& destination) {
  const QFileInfo info(destination);
  const QDir folder = info.dir();
  QString base = info.fileName();
  const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
  if (dot > 0) base.truncate(dot);
  for (int n = 2; n < 1000000; ++n) {
    const QString candidate =
        folder.filePath(base + QLatin1Char(' ') + QString::number(n) + QStringLiteral(".pdf"));
    if (!pathExists(candidate)) return candidate;
  }
  return QString();
}

platform::Result<> stageBeside(const QString& source, const QString& destination, QString* stagedPath) {
  const QString folder = QFileInfo(destination).absolutePath();
  const QString staged =
      QDir(folder).filePath(QStringLiteral(".vindorax-") +
                            QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part"));
  if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(staged).constData()) != 0) {
    const int error = errno;
    if (error != EXDEV)
      return platform::Result<>::failure(
          systemError(QStringLiteral("The file could not be moved to %1").arg(folder), error));
    const platform::Result<> copied = copyContent(source, staged);
    if (!copied) return copied;
    QFile::remove(source);
  }
  if (!flushToDisk(staged)) {
    const int error = errno;
    QFile::remove(staged);
    return platform::Result<>::failure(
        systemError(QStringLiteral("The file %1 could not be written").arg(staged), error));
  }
  *stagedPath = staged;
  return platform::Result<>::success();
}

platform::Result<> renameIntoPlace(const QString& staged, const QString& destination, Existing existing,
                                   bool* alreadyExists) {
  if (alreadyExists) *alreadyExists = false;
  const QByteArray from = QFile::encodeName(staged);
  const QByteArray to = QFile::encodeName(destination);
  if (existing == Existing::MustBeAbsent) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
      return platform::Result<>::success();
    const int error = errno;
    if (error == EEXIST) {
      if (alreadyExists) *alreadyExists = true;
      return platform::Result<>::failure(QStringLiteral("A file already exists at %1.").arg(destination));
    }
    // File systems without the flag fall through to the checked rename below.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
      return platform::Result<>::failure(
          systemError(QStringLiteral("The file could not be moved to %1").arg(destination), error));
#endif
    if (pathExists(destination)) {
      if (alreadyExists) *alreadyExists = true;
      return platform::Result<>::failure(QStringLiteral("A file already exists at %1.").arg(destination));
    }
  }
  if (::rename(from.constData(), to.constData()) != 0)
    return platform::Result<>::failure(
        systemError(QStringLiteral("The file could not be moved to %1").arg(destination), errno));
  return platform::Result<>::success();
}

void discard(const QString& path) {
  if (!path.isEmpty()) QFile::remove(path);
}

}  // namespace engine::placement
