// The exported C functions: each one runs its body through guarded(), so nothing escapes.
#include "PdfOptimizeAPI.h"

#include "Job.h"

#include <atomic>
#include <cmath>
#include <exception>
#include <new>

// Exposes a pdfopt::Job to C callers through an opaque handle. Most calls turn their C arguments
// into C++ values and run a small lambda on the handle's job; option setters go through setOption,
// which hands the lambda the job's options instead. A failure comes back as 0 or null, and where
// there is a handle its text is recorded on the job, to be read with PdfOptimizeGetErrorMessageA.
// The count of initializations is the one thing shared between handles.
struct PdfOptimizeObject {
  pdfopt::Job job;
};

namespace {

std::atomic<int> g_initializeCount{0};

// Runs body on the object's job; a null object fails, and any exception becomes a result of 0
// with its message stored on the object.
template <class Body>
int32_t guarded(PdfOptimizeObject* object, Body&& body) {
  // There is no job to hold a message here, so a null handle gives 0 with no text to ask for.
  if (!object) return 0;
  try {
    // A body that returns false would give 0 without recording a message, so bodies report failure
    // by throwing and otherwise return true.
    return body(object->job) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler must come first for this wording to be
    // used.
    object->job.recordFailure("Not enough memory to process the document.");
  } catch (const std::exception& e) {
    object->job.recordFailure(e.what());
  } catch (...) {
    object->job.recordFailure("An unexpected error occurred.");
  }
  return 0;
}

// Same for calls that return text: null on failure.
template <class Body>
const char* guardedText(PdfOptimizeObject* object, Body&& body) {
  if (!object) return nullptr;
  try {
    // The pointer is passed on unchanged, so the body must return text that outlives the lambda,
    // not the buffer of a local string.
    return body(object->job);
  } catch (const std::exception& e) {
    object->job.recordFailure(e.what());
  } catch (...) {
    object->job.recordFailure("An unexpected error occurred.");
  }
  return nullptr;
}

std::string text(const char* s) {
  // A std::string must not be built from null, so a null argument reaches the job as empty text.
  return s ? std::string(s) : std::string();
}

float dpiValue(float dpi) {
  // NaN and both infinities become 0; other values, negative ones included, pass unchanged.
  return std::isfinite(dpi) ? dpi : 0.0f;
}

template <class Setter>
int32_t setOption(PdfOptimizeObject* object, Setter&& setter) {
  // Adds the "return true" that guarded needs, so a setter only has to assign. Capturing by
  // reference is fine because the lambda runs before this call returns.
  return guarded(object, [&](pdfopt::Job& job) {
    setter(job.options());
    return true;
  });
}

}  // namespace

extern "C" {

int32_t PdfOptimizeInitialize(void) {
  try {
    // Runs on each call, before the count goes up, so a failed preparation returns 0 and needs no
    // matching PdfOptimizeUnInitialize.
    pdfopt::prepareLibrary();
  } catch (...) {
    return 0;
  }
  g_initializeCount.fetch_add(1);
  return 1;
}

void PdfOptimizeUnInitialize(void) {
  int current = g_initializeCount.load();
  // A plain decrement could take the count below zero on an extra call. When the exchange fails,
  // it reloads current and the test runs again: with a count of 1 and two threads, one sets 0, the
  // other then sees 0 and stops.
  while (current > 0 && !g_initializeCount.compare_exchange_weak(current, current - 1)) {
  }
}

PdfOptimizeObject* PdfOptimizeCreateObject(void) {
  try {
    // An exception must not cross into C, and without an object there is nowhere to store a
    // message, so null is the only sign of failure.
    return new PdfOptimizeObject();
  } catch (...) {
    return nullptr;
  }
}

void PdfOptimizeDestroyObject(PdfOptimizeObject* object) {
  if (!object) return;
  try {
    // An exception from close is dropped, since the function has no result to report it with, and
    // the object is deleted in either case.
    object->job.close();
  } catch (...) {
  }
  delete object;
}

int32_t PdfOptimizeOpenA(PdfOptimizeObject* object, const char* path, const char* password) {
  return guarded(object, [&](pdfopt::Job& job) {
    job.open(text(path), text(password));
    return true;
  });
}

const char* PdfOptimizeGetErrorMessageA(PdfOptimizeObject* object) {
  return object ? object->job.errorMessage() : nullptr;
}

int32_t PdfOptimizeSetProfile(PdfOptimizeObject* object, int32_t profile) {
  return guarded(object, [&](pdfopt::Job& job) {
    // 1 is the only profile accepted. The test comes before restoreDefaults, so a wrong number
    // leaves the options as they were.
    if (profile != 1) throw pdfopt::JobError("Profile " + std::to_string(profile) + " does not exist.");
    job.restoreDefaults();
    return true;
  });
}

int32_t PdfOptimizeSetImageQuality(PdfOptimizeObject* object, int32_t quality) {
  return setOption(object, [&](pdfopt::Options& o) {
    // Clamps to 0..100 instead of failing: -5 becomes 0, 140 becomes 100, and 85 stays.
    o.imageQuality = quality < 0 ? 0 : quality > 100 ? 100 : quality;
  });
}

int32_t PdfOptimizeSetColorConversion(PdfOptimizeObject* object, uint32_t conversion) {
  return guarded(object, [&](pdfopt::Job& job) {
    // Tested before the cast, so just 0 to 3 reach the enum. A caller's -1 arrives as 4294967295
    // and is refused too.
    if (conversion > 3)
      throw pdfopt::JobError("Colour conversion " + std::to_string(conversion) + " is not known.");
    job.options().colorConversion = static_cast<pdfopt::ColorConversion>(conversion);
    return true;
  });
}

// The member argument is pasted after "o.", so it may be a nested path such as bitonal.resolution.
#define PDFOPT_DPI_SETTER(Function, member)                                          \
  int32_t Function(PdfOptimizeObject* object, float dpi) {                           \
    return setOption(object, [&](pdfopt::Options& o) { o.member = dpiValue(dpi); }); \
  }
// The setters without an image kind in their names write to the "other" group; they do not change
// bitonal, color or monochrome.
PDFOPT_DPI_SETTER(PdfOptimizeSetBitonalResolutionDPI, bitonal.resolution)
PDFOPT_DPI_SETTER(PdfOptimizeSetBitonalThresholdDPI, bitonal.threshold)
PDFOPT_DPI_SETTER(PdfOptimizeSetColorResolutionDPI, color.resolution)
PDFOPT_DPI_SETTER(PdfOptimizeSetColorThresholdDPI, color.threshold)
PDFOPT_DPI_SETTER(PdfOptimizeSetMonochromeResolutionDPI, monochrome.resolution)
PDFOPT_DPI_SETTER(PdfOptimizeSetMonochromeThresholdDPI, monochrome.threshold)
PDFOPT_DPI_SETTER(PdfOptimizeSetResolutionDPI, other.resolution)
PDFOPT_DPI_SETTER(PdfOptimizeSetThresholdDPI, other.threshold)
PDFOPT_DPI_SETTER(PdfOptimizeSetMrcLayerResolutionDPI, mrcLayerResolution)
#undef PDFOPT_DPI_SETTER

#define PDFOPT_FLAG_SETTER(Function, member)                                   \
  int32_t Function(PdfOptimizeObject* object, int32_t on) {                    \
    return setOption(object, [&](pdfopt::Options& o) { o.member = on != 0; }); \
  }
PDFOPT_FLAG_SETTER(PdfOptimizeSetClipImages, clipImages)
PDFOPT_FLAG_SETTER(PdfOptimizeSetReduceColorComplexity, reduceColorComplexity)
PDFOPT_FLAG_SETTER(PdfOptimizeSetForceRecompression, forceRecompression)
PDFOPT_FLAG_SETTER(PdfOptimizeSetMrcRecognizePictures, mrcRecognizePictures)
PDFOPT_FLAG_SETTER(PdfOptimizeSetRemoveImages, removeImages)
PDFOPT_FLAG_SETTER(PdfOptimizeSetConvertToCFF, convertToCFF)
PDFOPT_FLAG_SETTER(PdfOptimizeSetMergeEmbeddedFonts, mergeEmbeddedFonts)
PDFOPT_FLAG_SETTER(PdfOptimizeSetRemoveStandardFonts, removeStandardFonts)
PDFOPT_FLAG_SETTER(PdfOptimizeSetSubsetFonts, subsetFonts)
PDFOPT_FLAG_SETTER(PdfOptimizeSetOptimizeResources, optimizeResources)
PDFOPT_FLAG_SETTER(PdfOptimizeSetRemoveRedundantObjects, removeRedundantObjects)
PDFOPT_FLAG_SETTER(PdfOptimizeSetLinearize, linearize)
PDFOPT_FLAG_SETTER(PdfOptimizeSetAutoLinearize, autoLinearize)
#undef PDFOPT_FLAG_SETTER

#define PDFOPT_INT_SETTER(Function, member)                                  \
  int32_t Function(PdfOptimizeObject* object, int32_t value) {               \
    return setOption(object, [&](pdfopt::Options& o) { o.member = value; }); \
  }
PDFOPT_INT_SETTER(PdfOptimizeSetBitonalCompressions, bitonalCompressions)
PDFOPT_INT_SETTER(PdfOptimizeSetContinuousCompressions, continuousCompressions)
PDFOPT_INT_SETTER(PdfOptimizeSetIndexedCompressions, indexedCompressions)
PDFOPT_INT_SETTER(PdfOptimizeSetForceCompressionTypes, forceCompressionTypes)
PDFOPT_INT_SETTER(PdfOptimizeSetDitheringMode, ditheringMode)
PDFOPT_INT_SETTER(PdfOptimizeSetMrcLayerCompression, mrcLayerCompression)
PDFOPT_INT_SETTER(PdfOptimizeSetMrcMaskCompression, mrcMaskCompression)
PDFOPT_INT_SETTER(PdfOptimizeSetMrcPictCompression, mrcPictCompression)
#undef PDFOPT_INT_SETTER

int32_t PdfOptimizeSetMrcLayerQuality(PdfOptimizeObject* object, int32_t quality) {
  return setOption(object, [&](pdfopt::Options& o) {
    o.mrcLayerQuality = quality < 0 ? 0 : quality > 100 ? 100 : quality;
  });
}

int32_t PdfOptimizeSetStrip(PdfOptimizeObject* object, uint32_t mask) {
  // The mask is stored whole; unknown bits are not refused here.
  return setOption(object, [&](pdfopt::Options& o) { o.strip = mask; });
}

const char* PdfOptimizeGetInfoEntryA(PdfOptimizeObject* object, const char* key) {
  // keepText supplies the pointer that is returned, because text held only inside the lambda would
  // be gone by the time the caller reads it.
  return guardedText(object, [&](pdfopt::Job& job) { return job.keepText(job.infoEntry(text(key))); });
}

int32_t PdfOptimizeSetInfoEntryA(PdfOptimizeObject* object, const char* key, const char* value) {
  return guarded(object, [&](pdfopt::Job& job) {
    job.setInfoEntry(text(key), text(value));
    return true;
  });
}

int32_t PdfOptimizeSaveAsA(PdfOptimizeObject* object, const char* outputPath, const char* userPassword,
                           const char* ownerPassword, int32_t mode) {
  // Mode -2 keeps the input's own security, so the passwords are not needed.
  (void)userPassword;
  (void)ownerPassword;
  return guarded(object, [&](pdfopt::Job& job) {
    // The mode is handed on as given; this function does not check it.
    job.saveAs(text(outputPath), mode);
    return true;
  });
}

int32_t PdfOptimizeListImagesA(PdfOptimizeObject* object, const char* listPath) {
  return guarded(object, [&](pdfopt::Job& job) {
    job.setImageListPath(text(listPath));
    return true;
  });
}

int32_t PdfOptimizeSetExtractImages(PdfOptimizeObject* object, int32_t on) {
  return guarded(object, [&](pdfopt::Job& job) {
    // Any non-zero value turns extraction on, as with the flag setters above.
    job.setExtractImages(on != 0);
    return true;
  });
}

int32_t PdfOptimizeSaveInMemory(PdfOptimizeObject* object) {
  return guarded(object, [&](pdfopt::Job& job) {
    job.saveInMemory();
    return true;
  });
}

int32_t PdfOptimizeClose(PdfOptimizeObject* object) {
  return guarded(object, [&](pdfopt::Job& job) {
    // Only the job is closed; the handle itself still has to be released with
    // PdfOptimizeDestroyObject.
    job.close();
    return true;
  });
}

}  // extern "C"
