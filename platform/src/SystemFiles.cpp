// Checked reads, writes, copies, flushes and renames on Linux.
#include "SystemFiles.h"

#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform::files {

namespace {

constexpr size_t kBlockSize = 1 << 20;

// Reads up to size bytes at offset, retrying interruptions; the count read, or -1 with errno set.
ssize_t readAt(int fd, char* data, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

int FdCloser::close() {
  const int fd = m_fd;
  m_fd = -1;
  return ::close(fd) == 0 ? 0 : errno;
}

QString errnoText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

int writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;  // a write that takes nothing would loop for ever
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

int copyContents(int from, int to) {
  std::vector<char> buffer(kBlockSize);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    if (const int error = writeAll(to, buffer.data(), static_cast<size_t>(got))) return error;
  }
}

int compareContents(int first, int second) {
  std::vector<char> a(kBlockSize);
  std::vector<char> b(kBlockSize);
  for (off_t offset = 0;; offset += static_cast<off_t>(kBlockSize)) {
    const ssize_t gotA = readAt(first, a.data(), a.size(), offset);
    if (gotA < 0) return errno;
    const ssize_t gotB = readAt(second, b.data(), b.size(), offset);
    if (gotB < 0) return errno;
    if (gotA != gotB || std::memcmp(a.data(), b.data(), static_cast<size_t>(gotA)) != 0) return EIO;
    if (gotA == 0) return 0;
  }
}

int copyVerified(const QByteArray& source, const QByteArray& target) {
  FdCloser in(::open(source.constData(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return errno;
  struct stat info;
  if (::fstat(in.get(), &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EINVAL;

  FdCloser out(::open(target.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return errno;
  const timespec times[2] = {info.st_atim, info.st_mtim};
  int error = copyContents(in.get(), out.get());
  if (!error && ::fchmod(out.get(), info.st_mode & 07777) != 0) error = errno;
  if (!error && ::futimens(out.get(), times) != 0) error = errno;
  if (!error && ::fsync(out.get()) != 0) error = errno;
  if (!error) error = compareContents(in.get(), out.get());
  if (!error) error = out.close();
  if (error) ::unlink(target.constData());
  return error;
}

QString hiddenNameBeside(const QString& path) {
  const QFileInfo info(path);
  const QString random = QUuid::createUuid().toString(QUuid::Id128).left(12);
  return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + random +
         QStringLiteral(".part");
}

int syncFolder(const QByteArray& folder) {
  FdCloser fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  // Some file systems cannot flush a folder; the rename is then as durable as they make it.
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) return errno;
  return 0;
}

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

}  // namespace platform::files
