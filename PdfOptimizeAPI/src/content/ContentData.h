// The decoded bytes of content streams, as the passes over content read them.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <string>

namespace pdfopt {

// Decoded bytes of a content stream, or of a page's array of them with a newline after each (as
// readers join them). False when any part cannot be decoded completely; a null /Contents is
// empty content.
bool readContentBytes(QPDFObjectHandle contents, std::string& out);

// Decoded data of one stream; false when qpdf cannot decode it.
bool streamData(QPDFObjectHandle stream, std::string& data);

}  // namespace pdfopt
