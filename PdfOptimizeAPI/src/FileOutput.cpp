// Checked, buffered writes into files.
#include "FileOutput.h"

#include "Job.h"

#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace pdfopt {
namespace {

// Bytes arriving from qpdf gather in a buffer and go out through writeAll in large blocks, while
// writeAndClose takes data that is already complete in memory. Both turn the errno that writeAll
// returns into a JobError. FileOutput keeps its error in m_error, so a failure that finish() could
// only record is thrown by the next write() or sync().
constexpr size_t kBufferSize = 1 << 18;

std::atomic<WriteCall> g_writeCall{nullptr};

ssize_t callWrite(int fd, const void* data, size_t size) {
  WriteCall call = g_writeCall.load(std::memory_order_relaxed);
  return call ? call(fd, data, size) : ::write(fd, data, size);
}

std::string failureText(const std::string& what, int error) {
  return what + " could not be written: " + std::strerror(error);
}

}  // namespace

WriteCall replaceWriteCallForTesting(WriteCall call) {
  return g_writeCall.exchange(call);
}

int writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = callWrite(fd, data, size);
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

void writeAndClose(int fd, const std::string& data, const std::string& what) {
  int error = writeAll(fd, data.data(), data.size());
  if (!error && ::fsync(fd) != 0) error = errno;
  // close can report a write failure as well, but an earlier errno is kept because it gives the
  // first cause.
  if (::close(fd) != 0 && !error) error = errno;
  if (error) throw JobError(failureText(what, error));
}

FileOutput::FileOutput(int fd, std::string what)
    : Pipeline("file output", nullptr), m_fd(fd), m_what(std::move(what)) {
  m_buffer.reserve(kBufferSize);
}

void FileOutput::write(unsigned char const* data, size_t size) {
  if (m_error) fail(m_error);
  // Emptying the buffer first keeps the bytes in order: with 200000 held, a block of 300000 sends
  // the 200000, then goes out directly without being copied.
  if (m_buffer.size() + size > kBufferSize) {
    if (const int error = flushBuffer()) fail(error);
  }
  if (size >= kBufferSize) {
    if (const int error = writeAll(m_fd, reinterpret_cast<const char*>(data), size)) fail(error);
    // Counts bytes only once they are in the file, so bytesWritten() lags until finish() or sync()
    // empties the buffer.
    m_written += static_cast<long long>(size);
    return;
  }
  m_buffer.insert(m_buffer.end(), data, data + size);
}

void FileOutput::finish() {
  if (!m_error) m_error = flushBuffer();
}

void FileOutput::sync() {
  if (!m_error) m_error = flushBuffer();
  if (!m_error && ::fsync(m_fd) != 0) m_error = errno;
  if (m_error) fail(m_error);
}

int FileOutput::flushBuffer() {
  if (m_buffer.empty()) return 0;
  if (const int error = writeAll(m_fd, m_buffer.data(), m_buffer.size())) return error;
  m_written += static_cast<long long>(m_buffer.size());
  m_buffer.clear();
  return 0;
}

void FileOutput::fail(int error) {
  m_error = error;
  m_buffer.clear();
  throw JobError(failureText(m_what, error));
}

}  // namespace pdfopt
