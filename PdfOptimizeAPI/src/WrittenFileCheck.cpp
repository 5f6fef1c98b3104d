// Reading a written document back before it is used.
#include "WrittenFileCheck.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <exception>

namespace pdfopt {

std::string checkWrittenFile(const std::string& path, const std::string& password, size_t pageCount) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // A file that needs repairing to be read is not one to hand on.
    pdf.setAttemptRecovery(false);
    pdf.processFile(path.c_str(), password.c_str());
    QPDFObjectHandle trailer = pdf.getTrailer();
    if (!trailer.getKey("/Size").isInteger() || !trailer.getKey("/Root").isDictionary())
      return "its trailer lacks /Size or /Root";
    // Resolving every object of the cross-reference data parses it, wherever it is (object
    // streams included). The reader makes an object it cannot parse null and only warns, so a
    // warning up to here is an object lost. Warnings about the page tree, read later, stay
    // allowed: a damaged input's output inherits them.
    for (const auto& [id, entry] : pdf.getXRefTable()) (void)pdf.getObjectByObjGen(id).getTypeCode();
    if (pdf.anyWarnings())
      return "an object does not read back: " + pdf.getWarnings().front().getMessageDetail();
    const size_t pages = pdf.getAllPages().size();
    if (pages != pageCount)
      return "it has " + std::to_string(pages) + " pages instead of " + std::to_string(pageCount);
  } catch (const QPDFExc& e) {
    return e.getMessageDetail();  // without the name of the temporary file
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace pdfopt
