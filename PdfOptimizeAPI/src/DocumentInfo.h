// The document information dictionary and the XMP properties that mirror it.
#pragma once

#include <map>
#include <string>

class QPDF;

namespace pdfopt {

// The entry's text as UTF-8; "" when absent or not a text string.
std::string infoText(QPDF& pdf, const std::string& key);

// Writes the entry as a PDF text string (PDFDocEncoding when it can hold the text, else
// UTF-16BE), making the Info dictionary when the document has none. An empty CreationDate or
// ModDate removes the entry instead (an empty text is not a date).
void setInfoText(QPDF& pdf, const std::string& key, const std::string& utf8);

// For each entry (key → value as set) with an XMP counterpart, updates the document's XMP
// metadata: a non-empty value replaces the property, an empty one removes it. Documents without
// XMP metadata, or with a packet that cannot be read, are left alone.
void syncXmpWithInfo(QPDF& pdf, const std::map<std::string, std::string>& entries);

// Whether the document's XMP metadata declares PDF/A-1 conformance (which rules out object
// streams).
bool claimsPdfA1(QPDF& pdf);

// Whether the document claims any PDF/A part: a pdfaid:part property in its XMP metadata (also in
// a packet the text editing leaves alone) or a PDF/A output intent. Such documents keep their
// metadata streams unfiltered, as PDF/A requires.
bool claimsPdfA(QPDF& pdf);

}  // namespace pdfopt
