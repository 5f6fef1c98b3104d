// The structure pass that recompresses streams with Flate.
#pragma once

class QPDF;

namespace pdfopt {

// Recompresses Flate streams (and streams with only general-purpose filters) at the best Flate
// level, trying a few zlib settings on larger ones, and compresses unfiltered ones, keeping each
// new stream only when it is smaller; streams left as they are are marked so that the writer does
// not touch them either. Images the image pipeline encoded, images with filters other than Flate,
// streams with other filters and, in a document that claims PDF/A, metadata streams are not
// touched; Flate images keep their predictors. Uses a few worker threads for the compression;
// qpdf objects are only touched on the calling thread.
void recompressStreams(QPDF& pdf);

}  // namespace pdfopt
