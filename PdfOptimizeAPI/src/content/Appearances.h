// The appearance streams of a page's annotations, as readers draw them.
#pragma once

#include "content/Geometry.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <functional>

namespace pdfopt::content {

// Calls visit with the rectangle and each appearance stream (/N, /R and /D, each a stream or a
// dictionary of states) of every annotation of the page that has a rectangle. Stops when visit
// returns false.
void forEachAppearance(QPDFObjectHandle page,
                       const std::function<bool(const Box& rect, QPDFObjectHandle stream)>& visit);

}  // namespace pdfopt::content
