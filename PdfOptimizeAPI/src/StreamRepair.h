// Streams whose data does not decode to its end are rewritten as what readers get out of them, so
// that every stream of a saved file decodes.
#pragma once

#include <qpdf/QPDFObjGen.hh>

#include <cstddef>
#include <map>
#include <string>

class QPDF;

namespace pdfopt {

// Repairs, before any other pass reads them:
// - content streams (of pages, forms, tiling patterns, Type 3 glyphs) whose data is damaged or
//   cut short: the part that decodes, up to its last complete operation, is stored as Flate;
// - other streams with general-purpose filters (Flate, LZW, ASCII85, ASCIIHex) that qpdf decodes
//   when it checks a file, that is all but those with the single filter name /FlateDecode: the
//   part that decodes is stored as Flate (Flate data keeps its predictor parameters and is cut
//   to whole predictor rows).
// Damaged streams with the single filter /FlateDecode that are not content are left as they are:
// readers read different amounts of those, so only the stored data keeps what each showed. So
// are streams that decode and streams that cannot be read at all. Returns the streams repaired.
int repairDamagedStreams(QPDF& pdf);

// The JPEG images of a document as they are before the image pipeline, which decodes those it
// rewrites anyway, so that afterwards only the ones it left need checking.
struct JpegImageRecord {
  std::map<QPDFObjGen, size_t> fingerprints;  // of the stored data
};
JpegImageRecord recordJpegImages(QPDF& pdf);

// JPEG images of `before` still holding the same data that the JPEG decoder gives up on (an
// error, or data ending early) become the pixels a reader shows: the rows decoded before the
// failure and the rest filled with the sample value 255 as readers fill a short image, stored
// losslessly as Flate with PNG predictors under the same size, colour space and /Decode.
// Returns the images repaired.
int repairDamagedJpegImages(QPDF& pdf, const JpegImageRecord& before);

}  // namespace pdfopt
