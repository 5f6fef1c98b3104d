// The structure pass that removes resource entries no content uses.
#pragma once

class QPDF;

namespace pdfopt {

// Removes resource entries (fonts, XObjects, graphics states, colour spaces, patterns,
// shadings, property lists) that no content stream using the resource dictionary names.
// Dictionaries referred to from anywhere else (form defaults, unknown owners) and dictionaries
// of a stream that could not be read are left whole.
void pruneUnusedResources(QPDF& pdf);

}  // namespace pdfopt
