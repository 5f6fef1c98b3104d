// QPDFWriter settings and the write-then-rename of the output file.
#include "DocumentWriter.h"

#include "DocumentInfo.h"
#include "Job.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <utility>

namespace pdfopt {
namespace {

// A temporary file in the output's folder, made with the mode a new file normally gets (the
// umask applies), so the renamed result has ordinary permissions.
int createTemporary(const std::string& outputPath, std::string& tempPath) {
  std::filesystem::path out(outputPath);
  std::filesystem::path dir = out.parent_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    std::filesystem::path candidate = dir / ("." + out.filename().string() + "." + suffix + ".tmp");
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      tempPath = candidate.string();
      return fd;
    }
    if (errno != EEXIST) break;
  }
  throw JobError("The output file \"" + outputPath + "\" could not be created: " + std::strerror(errno));
}

// Removes a temporary file unless it has been put in place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& outputPath) : m_fd(createTemporary(outputPath, m_path)) {}
  ~TemporaryFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_path.empty()) ::unlink(m_path.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& path() const { return m_path; }
  int takeDescriptor() { return std::exchange(m_fd, -1); }
  void release() { m_path.clear(); }

 private:
  std::string m_path;
  int m_fd;
};

// Writes pdf into the temporary file and returns the size written.
long long writeCandidate(QPDF& pdf, TemporaryFile& temp, const std::string& outputPath,
                         qpdf_object_stream_e objectStreams) {
  int fd = temp.takeDescriptor();
  FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    throw JobError("The output file \"" + outputPath + "\" could not be opened for writing.");
  }
  try {
    QPDFWriter writer(pdf);
    writer.setOutputFile(outputPath.c_str(), file, false);
    writer.setObjectStreamMode(objectStreams);
    // Streams are already as small as the passes could make them; the writer only compresses
    // streams that are still unfiltered and were not looked at.
    writer.setCompressStreams(true);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setRecompressFlate(false);
    writer.setPreserveEncryption(true);
    writer.setLinearization(false);
    writer.write();
    if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0)
      throw JobError("The output file \"" + outputPath + "\" could not be written: " + std::strerror(errno));
  } catch (...) {
    std::fclose(file);
    throw;
  }
  long size = std::ftell(file);
  if (std::fclose(file) != 0 || size < 0)
    throw JobError("The output file \"" + outputPath + "\" could not be written.");
  return size;
}

bool hasObjectStreams(QPDF& pdf) {
  for (auto& [og, entry] : pdf.getXRefTable())
    if (entry.getType() == 2) return true;
  return false;
}

}  // namespace

void writeDocument(QPDF& pdf, const std::string& outputPath, const Options& options, long long inputSize) {
  qpdf_object_stream_e mode = qpdf_o_generate;
  if (claimsPdfA1(pdf))
    mode = qpdf_o_disable;
  else if (!options.removeRedundantObjects)
    mode = qpdf_o_preserve;
  auto best = std::make_unique<TemporaryFile>(outputPath);
  long long bestSize = writeCandidate(pdf, *best, outputPath, mode);
  // qpdf puts about a hundred objects into each stream it makes and writes them spaced out;
  // streams the input made may hold more objects in fewer bytes. They are tried when the new
  // ones do not give a smaller file than the input (a second writing costs as much as the first).
  if (mode == qpdf_o_generate && bestSize >= inputSize && hasObjectStreams(pdf)) {
    auto candidate = std::make_unique<TemporaryFile>(outputPath);
    long long size = writeCandidate(pdf, *candidate, outputPath, qpdf_o_preserve);
    if (size < bestSize) best = std::move(candidate);
  }
  if (std::rename(best->path().c_str(), outputPath.c_str()) != 0) {
    int error = errno;
    throw JobError("The output file \"" + outputPath +
                   "\" could not be put in place: " + std::strerror(error));
  }
  best->release();
}

}  // namespace pdfopt
