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
#include <random>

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

}  // namespace

void writeDocument(QPDF& pdf, const std::string& outputPath, const Options& options) {
  std::string tempPath;
  int fd = createTemporary(outputPath, tempPath);
  FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    ::unlink(tempPath.c_str());
    throw JobError("The output file \"" + outputPath + "\" could not be opened for writing.");
  }
  try {
    QPDFWriter writer(pdf);
    writer.setOutputFile(outputPath.c_str(), file, false);
    bool objectStreams = options.removeRedundantObjects && !claimsPdfA1(pdf);
    writer.setObjectStreamMode(objectStreams ? qpdf_o_generate : qpdf_o_preserve);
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
    ::unlink(tempPath.c_str());
    throw;
  }
  if (std::fclose(file) != 0) {
    ::unlink(tempPath.c_str());
    throw JobError("The output file \"" + outputPath + "\" could not be written.");
  }
  if (std::rename(tempPath.c_str(), outputPath.c_str()) != 0) {
    int error = errno;
    ::unlink(tempPath.c_str());
    throw JobError("The output file \"" + outputPath +
                   "\" could not be put in place: " + std::strerror(error));
  }
}

}  // namespace pdfopt
