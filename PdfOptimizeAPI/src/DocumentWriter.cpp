// QPDFWriter settings, the check of what it wrote, and the write-then-rename of the output file.
#include "DocumentWriter.h"

#include "DocumentInfo.h"
#include "FileOutput.h"
#include "Job.h"
#include "WrittenFileCheck.h"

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
  int descriptor() const { return m_fd; }
  // Closes the file; a close can report a write that failed late.
  int close() { return ::close(std::exchange(m_fd, -1)) == 0 ? 0 : errno; }
  void release() { m_path.clear(); }

 private:
  std::string m_path;
  int m_fd;
};

struct Candidate {
  std::unique_ptr<TemporaryFile> file;
  long long size = 0;
};

// Writes pdf into a new temporary file beside the output, every write checked, and flushes it to
// disk.
Candidate writeCandidate(QPDF& pdf, const std::string& outputPath, qpdf_object_stream_e objectStreams) {
  Candidate candidate{std::make_unique<TemporaryFile>(outputPath)};
  const std::string what = "The output file \"" + outputPath + "\"";
  FileOutput output(candidate.file->descriptor(), what);
  QPDFWriter writer(pdf);
  writer.setOutputPipeline(&output);
  writer.setObjectStreamMode(objectStreams);
  // Streams are already as small as the passes could make them; the writer only compresses
  // streams that are still unfiltered and were not looked at.
  writer.setCompressStreams(true);
  writer.setDecodeLevel(qpdf_dl_none);
  writer.setRecompressFlate(false);
  writer.setPreserveEncryption(true);
  writer.setLinearization(false);
  writer.write();
  output.sync();
  if (const int error = candidate.file->close())
    throw JobError(what + " could not be written: " + std::strerror(error));
  candidate.size = output.bytesWritten();
  return candidate;
}

bool hasObjectStreams(QPDF& pdf) {
  for (auto& [og, entry] : pdf.getXRefTable())
    if (entry.getType() == 2) return true;
  return false;
}

// qpdf writes its own count for the trailer's /Size, but only when the trailer has the key; a
// damaged input whose trailer lacks it would give a cross-reference stream without /Size (so
// without proper /W and /Index), which no reader opens.
void ensureTrailerSize(QPDF& pdf) {
  QPDFObjectHandle trailer = pdf.getTrailer();
  if (trailer.isDictionary() && !trailer.getKey("/Size").isInteger())
    trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(0));
}

}  // namespace

void writeDocument(QPDF& pdf, const std::string& outputPath, const Options& options, long long inputSize,
                   const std::string& password) {
  ensureTrailerSize(pdf);
  const size_t pageCount = pdf.getAllPages().size();
  qpdf_object_stream_e mode = qpdf_o_generate;
  if (claimsPdfA1(pdf))
    mode = qpdf_o_disable;
  else if (!options.removeRedundantObjects)
    mode = qpdf_o_preserve;
  Candidate best = writeCandidate(pdf, outputPath, mode);
  const std::string problem = checkWrittenFile(best.file->path(), password, pageCount);
  if (problem.empty()) {
    // qpdf puts about a hundred objects into each stream it makes and writes them spaced out;
    // streams the input made may hold more objects in fewer bytes. They are tried when the new
    // ones do not give a smaller file than the input (a second writing costs as much as the first).
    if (mode == qpdf_o_generate && best.size >= inputSize && hasObjectStreams(pdf)) {
      Candidate preserved = writeCandidate(pdf, outputPath, qpdf_o_preserve);
      if (preserved.size < best.size && checkWrittenFile(preserved.file->path(), password, pageCount).empty())
        best = std::move(preserved);
    }
  } else {
    const std::string failed =
        "The output file \"" + outputPath + "\" did not read back correctly (" + problem + ")";
    if (mode == qpdf_o_disable) throw JobError(failed + "; it was not saved.");
    // Object streams and cross-reference streams are where qpdf's writer has gone wrong; the
    // plain form, with a cross-reference table, is written once more.
    best.file.reset();
    best = writeCandidate(pdf, outputPath, qpdf_o_disable);
    const std::string again = checkWrittenFile(best.file->path(), password, pageCount);
    if (!again.empty())
      throw JobError(failed + ", nor written without object streams (" + again + "); it was not saved.");
  }
  if (std::rename(best.file->path().c_str(), outputPath.c_str()) != 0) {
    int error = errno;
    throw JobError("The output file \"" + outputPath +
                   "\" could not be put in place: " + std::strerror(error));
  }
  best.file->release();
}

}  // namespace pdfopt
