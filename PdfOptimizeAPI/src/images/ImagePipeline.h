// Recompression and downsampling of the document's images.
#pragma once

#include "Options.h"
#include "common/Result.h"
#include "content/ImageUses.h"

#include <cstdint>
#include <string>

class QPDF;

namespace pdfopt {

struct ImagePipelineStats {
  int imagesExamined = 0;
  int imagesRewritten = 0;
  int imagesDownsampled = 0;
  int imagesConverted = 0;
  int imagesCropped = 0;    // images and masks cut to what their drawings show
  int64_t bytesBefore = 0;  // stored size of the rewritten images' streams before
  int64_t bytesAfter = 0;   // and after (palettes included)
};

// Rewrites every image XObject of uses whose new stream is smaller (or that options require to
// change, such as a colour conversion), as PdfOptimizeAPI/OPTIMISER.md says. Runs on the job's thread; may
// use worker threads internally for encoding. Fails only for what must fail the save (the counts then as far
// as they got); images it cannot handle are left as they are.
Result<ImagePipelineStats> optimizeImages(QPDF& pdf, const Options& options, const ImageUseMap& uses);

// As optimizeImages, with the number of worker threads given (1: everything on the calling
// thread). For tests and for callers that manage their own parallelism.
Result<ImagePipelineStats> optimizeImagesWithThreads(QPDF& pdf, const Options& options,
                                                     const ImageUseMap& uses, int threads);

}  // namespace pdfopt
