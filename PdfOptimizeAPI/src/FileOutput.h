// Every file the library writes goes out through here: each write's result is checked (a short
// write goes on with the rest, an interrupted one is retried), and a failure becomes a JobError
// that names the file and gives the system's reason ("No space left on device").
#pragma once

#include <qpdf/Pipeline.hh>

#include <sys/types.h>
#include <string>
#include <vector>

namespace pdfopt {

// The system call the writes go through. Tests put one in its place that fails, writes less than
// asked, or changes the bytes; nullptr puts ::write back. Returns the call it replaced.
using WriteCall = ssize_t (*)(int fd, const void* data, size_t size);
WriteCall replaceWriteCallForTesting(WriteCall call);

// Writes all of data to fd; 0, or the errno of the write that failed.
int writeAll(int fd, const char* data, size_t size);

// Writes all of data to fd, flushes it to disk and closes fd (also when that fails); throws
// JobError("<what> could not be written: <reason>") on a failure.
void writeAndClose(int fd, const std::string& data, const std::string& what);

// A qpdf pipeline into an open file, buffered, with checked writes. A failed write throws from
// write(); finish() runs while qpdf unwinds too, so it only records its failure, and sync()
// throws whatever failed, else flushes the file to disk. what names the file in messages ("The
// output file \"x.pdf\""). The descriptor stays the caller's.
class FileOutput : public Pipeline {
 public:
  FileOutput(int fd, std::string what);
  void write(unsigned char const* data, size_t size) override;
  void finish() override;
  void sync();
  long long bytesWritten() const { return m_written; }

 private:
  int flushBuffer();
  [[noreturn]] void fail(int error);

  int m_fd;
  std::string m_what;
  std::vector<char> m_buffer;
  long long m_written = 0;
  int m_error = 0;  // the first failure's errno; nothing is written after it
};

}  // namespace pdfopt
