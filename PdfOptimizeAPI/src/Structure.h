// Lossless structural passes run before writing: unused resources, duplicate objects, Flate.
#pragma once

class QPDF;

namespace pdfopt {

// Removes resource entries (fonts, XObjects, graphics states, colour spaces, patterns,
// shadings, property lists) that no content stream using the resource dictionary names.
// Dictionaries referred to from anywhere else (form defaults, unknown owners) and dictionaries
// of a stream that could not be read are left whole.
void pruneUnusedResources(QPDF& pdf);

// Equal objects are stored once: dictionaries and arrays with the same contents, streams with
// the same dictionary and data, also where they differ only by referring to different but equal
// objects. References to the copies are pointed at the one kept, so the copies are no longer
// written. Objects that stand for one place in the document (pages, annotations, fields, outline
// items, structure elements, optional content groups) are kept apart.
void mergeIdenticalObjects(QPDF& pdf);

// Recompresses Flate streams (and streams with only general-purpose filters) at the best Flate
// level, trying a few zlib settings on larger ones, and compresses unfiltered ones, keeping each
// new stream only when it is smaller; streams left as they are are marked so that the writer does
// not touch them either. Images the image pipeline encoded, images with filters other than Flate,
// streams with other filters and, in a document that claims PDF/A, metadata streams are not
// touched; Flate images keep their predictors. Uses a few worker threads for the compression;
// qpdf objects are only touched on the calling thread.
void recompressStreams(QPDF& pdf);

}  // namespace pdfopt
