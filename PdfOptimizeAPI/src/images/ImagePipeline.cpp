#include "images/ImagePipeline.h"

namespace pdfopt {

bool optimizeImages(QPDF&, const Options&, const ImageUseMap&, ImagePipelineStats*, std::string*) {
  return true;
}

}  // namespace pdfopt
