// The structure pass that stores equal objects once.
#pragma once

class QPDF;

namespace pdfopt {

// Equal objects are stored once: dictionaries and arrays with the same contents, streams with
// the same dictionary and data, also where they differ only by referring to different but equal
// objects. References to the copies are pointed at the one kept, so the copies are no longer
// written. Objects that stand for one place in the document (pages, annotations, fields, outline
// items, structure elements, optional content groups) are kept apart.
void mergeIdenticalObjects(QPDF& pdf);

}  // namespace pdfopt
