// Removal of every image drawing from the document's content.
#pragma once

class QPDF;

namespace pdfopt {

// Takes out of every content stream (pages, forms, tiling patterns, Type 3 glyphs, soft-mask
// groups, annotation appearances) each Do of an image XObject and each inline image, and drops
// the image entries from the resources those streams use. Streams that cannot be read are left
// as they are. Runs on the job's thread.
void removeImageDrawings(QPDF& pdf);

}  // namespace pdfopt
