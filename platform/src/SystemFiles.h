// Checked calls on file descriptors, shared by the copies, the Trash and the replacement of files:
// every write's result is looked at (short writes go on, interruptions are retried) and a failure
// keeps the system's own reason (errno).
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace platform::files {

// Closes the descriptor when it goes out of scope.
class FdCloser {
 public:
  explicit FdCloser(int fd) : m_fd(fd) {}
  ~FdCloser() {
    if (m_fd >= 0) close();
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int get() const { return m_fd; }
  // Closes now; 0, or the errno of a failed close (which can report a delayed write error).
  int close();

 private:
  int m_fd;
};

// The system's text for an errno value ("No space left on device").
QString errnoText(int error);

// Writes all of data; 0, or the errno of the write that failed.
int writeAll(int fd, const char* data, size_t size);

// Copies what is left to read of `from` into `to`; 0 or an errno.
int copyContents(int from, int to);

// Reads both files from their start and compares them; 0 when they are equal, EIO when they differ
// (a copy that reads back otherwise than it was written is an input/output fault), else an errno.
int compareContents(int first, int second);

// Copies source to a new file target (which must not exist: EEXIST otherwise) with the source's
// permissions and modification date, flushes it to disk and reads it back to compare. 0, or the
// errno of the first failure; a failed copy is removed again.
int copyVerified(const QByteArray& source, const QByteArray& target);

// A fresh hidden name in the folder of path, for a file that takes path's name once complete:
// "." + the file name + "." + a random part + ".part".
QString hiddenNameBeside(const QString& path);

// Flushes a folder, so that a rename or a link in it survives a crash. 0 or an errno.
int syncFolder(const QByteArray& folder);

// Renames from to to unless something is at to (EEXIST then); 0 or an errno. File systems that
// lack RENAME_NOREPLACE get a hard link and an unlink, or a checked rename where there are no
// hard links either.
int renameNoReplace(const char* from, const char* to);

}  // namespace platform::files
