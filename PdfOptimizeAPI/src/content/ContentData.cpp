// Reading content bytes through qpdf's filters.
#include "content/ContentData.h"

#include <qpdf/Pl_String.hh>

#include <exception>
#include <vector>

namespace pdfopt {

bool readContentBytes(QPDFObjectHandle contents, std::string& out) {
  std::vector<QPDFObjectHandle> streams;
  const bool array = contents.isArray();
  if (array)
    streams = contents.getArrayAsVector();
  else if (contents.isStream())
    streams.push_back(contents);
  else
    return contents.isNull();
  for (auto& stream : streams) {
    if (!stream.isStream()) continue;  // readers skip such entries too
    Pl_String sink("content", nullptr, out);
    bool attempted = false;
    if (!stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, true)) return false;
    auto filter = stream.getDict().getKey("/Filter");
    bool filtered = filter.isName() || (filter.isArray() && filter.getArrayNItems() > 0);
    if (filtered && !attempted) return false;
    if (array) out += '\n';
  }
  return true;
}

bool streamData(QPDFObjectHandle stream, std::string& data) {
  try {
    auto buffer = stream.getStreamData(qpdf_dl_specialized);
    data.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    return true;
  } catch (std::exception&) {
    return false;
  }
}

}  // namespace pdfopt
