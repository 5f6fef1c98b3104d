// The fuzz target: one input opened, optimised and written through the C interface, as the engine
// drives the library. A crash, a sanitizer report, a hang, or an output the library saved that it
// cannot open again, is a finding (the last one aborts).
#include "OptimiseTarget.h"

#include "PdfOptimizeAPI.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

FuzzTargetCounts g_counts;

void removeScratchFolder();

// The scratch folder of this process for the input and what the library writes: in memory where
// /dev/shm is, since the library flushes every file it writes to disk.
const std::string& scratchFolder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string parent = base && *base ? base : "/tmp";
    if (::access("/dev/shm", W_OK) == 0) parent = "/dev/shm";
    std::string pattern = parent + "/pdfopt-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      std::perror("pdfopt fuzz: no scratch folder");
      std::abort();
    }
    return pattern;
  }();
  // Registered once the folder's name is made, so it runs before that name is destroyed.
  static const bool removedAtExit = std::atexit(removeScratchFolder) == 0;
  (void)removedAtExit;
  return folder;
}

// At a normal end the folder goes (the files in it are removed after every input); after a crash
// it stays, with the input the driver keeps elsewhere.
void removeScratchFolder() {
  const std::string& folder = scratchFolder();
  for (const char* name : {"/input.pdf", "/output.pdf", "/images.csv"}) ::unlink((folder + name).c_str());
  ::rmdir(folder.c_str());
}

bool writeInput(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t written = ::write(fd, data + done, size - done);
    if (written <= 0) break;
    done += static_cast<size_t>(written);
  }
  return ::close(fd) == 0 && done == size;
}

// Settings the engine uses, varied by the input so that every pass gets inputs: the default
// profile, a strong profile that recompresses, downsamples, converts colours and strips, and a
// light one that flattens forms and annotations.
void applySettings(PdfOptimizeObject* object, size_t variant, const std::string& listPath) {
  switch (variant % 3) {
    case 0:
      PdfOptimizeSetProfile(object, 1);
      break;
    case 1:
      PdfOptimizeSetImageQuality(object, 40);
      PdfOptimizeSetColorConversion(object, 1);
      for (auto setter : {PdfOptimizeSetBitonalResolutionDPI, PdfOptimizeSetColorResolutionDPI,
                          PdfOptimizeSetMonochromeResolutionDPI, PdfOptimizeSetResolutionDPI})
        setter(object, 36.0f);
      for (auto setter : {PdfOptimizeSetBitonalThresholdDPI, PdfOptimizeSetColorThresholdDPI,
                          PdfOptimizeSetMonochromeThresholdDPI, PdfOptimizeSetThresholdDPI})
        setter(object, 40.0f);
      PdfOptimizeSetForceRecompression(object, 1);
      PdfOptimizeSetRemoveStandardFonts(object, 1);
      PdfOptimizeSetStrip(object, 0x7ff);
      PdfOptimizeSetInfoEntryA(object, "Title", "fuzz");
      PdfOptimizeListImagesA(object, listPath.c_str());
      break;
    default:
      PdfOptimizeSetImageQuality(object, 90);
      PdfOptimizeSetClipImages(object, 1);
      PdfOptimizeSetConvertToCFF(object, 1);
      PdfOptimizeSetMergeEmbeddedFonts(object, 1);
      PdfOptimizeSetSubsetFonts(object, 1);
      PdfOptimizeSetStrip(object, 128 | 256 | 512);
      break;
  }
}

}  // namespace

FuzzTargetCounts fuzzTargetCounts() {
  return g_counts;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = PdfOptimizeInitialize() != 0;
  (void)initialised;
  const std::string input = scratchFolder() + "/input.pdf";
  const std::string output = scratchFolder() + "/output.pdf";
  const std::string list = scratchFolder() + "/images.csv";
  if (!writeInput(input, data, size)) return 0;  // the scratch disk is no finding

  ++g_counts.runs;
  PdfOptimizeObject* object = PdfOptimizeCreateObject();
  bool saved = false;
  if (PdfOptimizeOpenA(object, input.c_str(), "")) {
    ++g_counts.opened;
    (void)PdfOptimizeGetInfoEntryA(object, "ModDate");
    applySettings(object, size, list);
    saved = PdfOptimizeSaveAsA(object, output.c_str(), "", "", -2) != 0;
    (void)PdfOptimizeGetErrorMessageA(object);
    PdfOptimizeClose(object);
  }
  PdfOptimizeDestroyObject(object);

  // Never a success for a broken file: what the library saved, it opens again.
  if (saved) {
    ++g_counts.saved;
    PdfOptimizeObject* check = PdfOptimizeCreateObject();
    if (!PdfOptimizeOpenA(check, output.c_str(), "")) {
      std::fprintf(stderr, "pdfopt fuzz: the saved output does not open: %s\n",
                   PdfOptimizeGetErrorMessageA(check));
      std::abort();
    }
    PdfOptimizeDestroyObject(check);
  }
  ::unlink(output.c_str());
  ::unlink(list.c_str());
  return 0;
}
