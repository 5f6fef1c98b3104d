// Mounting and filling a tmpfs of a test's own.
#include "SmallTmpfs.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace testsupport {

SmallTmpfs::SmallTmpfs(const QString& parent, qint64 sizeBytes) {
  QByteArray folder = QFile::encodeName(QDir(parent).filePath(QStringLiteral("tmpfs-XXXXXX")));
  QDir().mkpath(parent);
  // mkdtemp replaces the XXXXXX in place, so folder holds the real name only after this call. On
  // failure m_path stays empty, and the destructor then does nothing.
  if (!::mkdtemp(folder.data())) {
    m_reason = QStringLiteral("no folder for the tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
    return;
  }
  m_path = QFile::decodeName(folder);
  const QByteArray options = "size=" + QByteArray::number(sizeBytes) + ",mode=0777";
  // When the mount fails, m_path stays set so that the destructor still removes the plain folder.
  if (::mount("vindorax-test", folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
    m_reason = QStringLiteral("a tmpfs cannot be mounted here (it needs root): ") +
               QString::fromLocal8Bit(std::strerror(errno));
    return;
  }
  m_mounted = true;
}

SmallTmpfs::~SmallTmpfs() {
  if (m_path.isEmpty()) return;
  const QByteArray folder = QFile::encodeName(m_path);
  // Unmounting comes first because rmdir cannot remove a mount point.
  if (m_mounted) ::umount2(folder.constData(), MNT_DETACH);
  ::rmdir(folder.constData());
}

qint64 SmallTmpfs::freeBytes() const {
  struct statvfs info;
  if (::statvfs(QFile::encodeName(m_path).constData(), &info) != 0) return -1;
  // f_bavail counts blocks of f_frsize bytes, so the product is in bytes.
  return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
}

bool SmallTmpfs::fillLeaving(qint64 freeBytes) const {
  qint64 toWrite = this->freeBytes() - freeBytes;
  if (toWrite <= 0) return true;
  const QByteArray filler = QFile::encodeName(QDir(m_path).filePath(QStringLiteral(".filler")));
  // O_APPEND lets a later call with a smaller target extend the same filler.
  const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::vector<char> block(64 * 1024, 'f');
  bool ok = true;
  while (toWrite > 0 && ok) {
    // The last block is cut to fit: 150000 bytes go out as 65536, 65536 and 18928.
    const size_t size = static_cast<size_t>(std::min<qint64>(toWrite, static_cast<qint64>(block.size())));
    const ssize_t written = ::write(fd, block.data(), size);
    ok = written > 0;
    // A write may be short, so only the bytes it took are subtracted.
    if (ok) toWrite -= written;
  }
  // close comes first in the condition so that it also runs after a failed write.
  return ::close(fd) == 0 && ok;
}

}  // namespace testsupport
