#include "InlineImages.h"

#include "walk/ContentOps.h"

#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <set>
#include <string>

namespace pdfopt {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// A quick look at the bytes: an "ID" operator with at least minBytes after it. Misses nothing
// the tokenizer would find; most content without inline images is ruled out without parsing.
bool mayHoldInlineImage(const std::string& content, size_t minBytes) {
  for (size_t at = content.find("ID"); at != std::string::npos; at = content.find("ID", at + 2)) {
    if (at > 0 && !isSpace(content[at - 1])) continue;
    if (at + 2 < content.size() && !isSpace(content[at + 2])) continue;
    return content.size() - at >= minBytes;
  }
  return false;
}

// The size of the largest inline image's data, as qpdf's tokenizer reads it.
class LargestInlineImage : public QPDFObjectHandle::TokenFilter {
 public:
  void handleToken(QPDFTokenizer::Token const& token) override {
    if (token.getType() == QPDFTokenizer::tt_inline_image)
      largest = std::max(largest, token.getValue().size());
  }
  size_t largest = 0;
};

bool holdsLargeInlineImage(QPDFObjectHandle pageOrForm, bool isPage, size_t minBytes) {
  std::string bytes;
  if (!walk::readContentBytes(isPage ? pageOrForm.getKey("/Contents") : pageOrForm, bytes) ||
      !mayHoldInlineImage(bytes, minBytes))
    return false;
  LargestInlineImage scan;
  Pl_Discard discard;
  QPDFPageObjectHelper helper(pageOrForm);
  if (isPage)
    helper.filterContents(&scan, &discard);
  else
    pageOrForm.filterAsContents(&scan, &discard);
  return scan.largest >= minBytes;
}

}  // namespace

int externalizeLargeInlineImages(QPDF& pdf, size_t minBytes) {
  int rewritten = 0;
  std::set<QPDFObjGen> formsSeen;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    try {
      if (holdsLargeInlineImage(page.getObjectHandle(), true, minBytes)) {
        page.externalizeInlineImages(minBytes, true);
        ++rewritten;
      }
      page.forEachFormXObject(true, [&](QPDFObjectHandle& form, QPDFObjectHandle&, std::string const&) {
        if (!formsSeen.insert(form.getObjGen()).second) return;
        try {
          // A form without resources of its own names the page's; the new image would need
          // resources that hide them.
          if (form.getDict().getKey("/Resources").isDictionary() &&
              holdsLargeInlineImage(form, false, minBytes)) {
            QPDFPageObjectHelper(form).externalizeInlineImages(minBytes, true);
            ++rewritten;
          }
        } catch (std::exception&) {
          // unreadable form content: its images stay inline
        }
      });
    } catch (std::exception&) {
      // unreadable page content: its images stay inline
    }
  }
  return rewritten;
}

}  // namespace pdfopt
