// Finding the content streams of a document and the resources each one draws with.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <functional>
#include <string>
#include <vector>

namespace pdfopt {

// A top-level piece of content: a page (all its content streams, in order) or one annotation
// appearance stream. Forms, patterns, soft masks and Type 3 glyphs are reached from these.
struct ContentRoot {
  enum class Kind { Page, Appearance };
  Kind kind = Kind::Page;
  std::vector<QPDFObjectHandle> streams;
  QPDFObjectHandle resources;  // may be null
};

std::vector<ContentRoot> contentRoots(QPDF& pdf);

// The named entry of one resource category (/Font, /XObject, ...); null when absent.
QPDFObjectHandle resourceEntry(QPDFObjectHandle resources, const std::string& category,
                               const std::string& name);

}  // namespace pdfopt
