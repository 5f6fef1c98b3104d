// Recompression and downsampling of the document's images.
#pragma once

#include "ImageUses.h"
#include "Options.h"

#include <string>

class QPDF;

namespace pdfopt {

struct ImagePipelineStats {
  int imagesExamined = 0;
  int imagesRewritten = 0;
};

// Rewrites every image XObject of uses whose new stream is smaller (or that options require to
// change, such as a colour conversion), following OPTIMISER.md. Runs on the job's thread; may use
// worker threads internally for encoding. Returns false with a message only for a failure that
// must fail the save; images it cannot handle are left as they are.
bool optimizeImages(QPDF& pdf, const Options& options, const ImageUseMap& uses,
                    ImagePipelineStats* stats, std::string* error);

}  // namespace pdfopt
