/*
 * Reads a stream's type, filter names and stored bytes without changing the object.
 */
#include "StreamBasics.h"

#include <qpdf/Buffer.hh>

namespace pdfopt {

bool isStructuralStream(QPDFObjectHandle dict) {
  auto type = dict.getKey("/Type");
  return type.isNameAndEquals("/XRef") || type.isNameAndEquals("/ObjStm");
}

std::vector<std::string> filterNames(QPDFObjectHandle filter) {
  std::vector<std::string> names;
  if (filter.isName()) {
    names.push_back(filter.getName());
  } else if (filter.isArray()) {
    // The placeholder keeps count and order, so a chain with an unreadable entry never passes for
    // a shorter one.
    for (auto& f : filter.getArrayAsVector()) names.push_back(f.isName() ? f.getName() : "?");
  }
  return names;
}

std::string rawData(QPDFObjectHandle stream) {
  auto buffer = stream.getRawStreamData();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

}  // namespace pdfopt
