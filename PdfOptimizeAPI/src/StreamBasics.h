// Small readings of stream objects that several passes share.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <string>
#include <vector>

namespace pdfopt {

// Cross-reference and object streams: the writer makes its own.
bool isStructuralStream(QPDFObjectHandle dict);

// The names of a /Filter entry in order; "?" for an entry that is no name.
std::vector<std::string> filterNames(QPDFObjectHandle filter);

// The stream's data as stored, filters not undone.
std::string rawData(QPDFObjectHandle stream);

}  // namespace pdfopt
