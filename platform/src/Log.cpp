// The diagnostic log: whole lines written to standard error, which may be redirected into a file.
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// One lock for writing and for swapping the descriptor, so a line never straddles a redirection.
std::mutex& logMutex() {
  static std::mutex mutex;
  return mutex;
}

void writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing log
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

}  // namespace

void log(const QString& line) {
  // One write per line: with O_APPEND the kernel keeps lines of concurrent writers apart.
  QByteArray bytes = line.toUtf8();
  bytes.append('\n');
  std::lock_guard lock(logMutex());
  std::fflush(stderr);
  writeAll(STDERR_FILENO, bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool redirectLogToFile(const QString& path) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) {
    log(QStringLiteral("ERROR: #lgDir1 - Could not create the log folder ") + folder);
    return false;
  }
  const QByteArray nativePath = QFile::encodeName(path);
  // The log names the user's files, so it is readable by the user alone.
  const int fd = ::open(nativePath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    log(QStringLiteral("ERROR: #lgOpn2 - Could not open the log file ") + path + QStringLiteral(": ") +
        QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  std::lock_guard lock(logMutex());
  std::fflush(stderr);
  const bool ok = ::dup2(fd, STDERR_FILENO) >= 0;
  ::close(fd);
  return ok;
}

bool rotateLogFile(const QString& path, qint64 maxBytes) {
  if (QFileInfo(path).size() <= maxBytes) return false;
  const QString older = path + QStringLiteral(".1");
  QFile::remove(older);
  return QFile::rename(path, older);
}

}  // namespace platform
