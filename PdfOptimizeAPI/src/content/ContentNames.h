// The names a content stream refers to, for the pass that removes unused resources.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <set>
#include <string>

namespace pdfopt::content {

// Every name token a content stream holds, anywhere (operands, inline image dictionaries,
// marked-content properties). ok is set false when the data could not be read completely, in
// which case the set must not be trusted to be complete.
std::set<std::string> contentNames(QPDFObjectHandle streamOrPage, bool isPage, bool* ok);

}  // namespace pdfopt::content
