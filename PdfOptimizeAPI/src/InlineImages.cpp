#include "InlineImages.h"

#include "content/ContentData.h"
#include "content/ContentTokens.h"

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

bool holdsLargeInlineImage(QPDFObjectHandle pageOrForm, bool isPage, size_t minBytes) {
  std::string bytes;
  if (!readContentBytes(isPage ? pageOrForm.getKey("/Contents") : pageOrForm, bytes) ||
      !mayHoldInlineImage(bytes, minBytes))
    return false;
  // The size of the largest inline image's data, as qpdf's tokenizer reads it when it moves them.
  size_t largest = 0;
  forEachContentToken(bytes, [&](const QPDFTokenizer::Token& token, size_t) {
    if (token.getType() == QPDFTokenizer::tt_inline_image)
      largest = std::max(largest, token.getValue().size());
    return true;
  });
  return largest >= minBytes;
}

QPDFObjectHandle deviceSpaceFor(const std::string& name) {
  if (name == "/G") return QPDFObjectHandle::newName("/DeviceGray");
  if (name == "/RGB") return QPDFObjectHandle::newName("/DeviceRGB");
  if (name == "/CMYK") return QPDFObjectHandle::newName("/DeviceCMYK");
  return QPDFObjectHandle();
}

// qpdf writes an inline image's palette space as it stood: [/I /RGB ...] or a base named by the
// resources. An image XObject needs the full names, and its base the space itself.
void completeIndexedSpace(QPDFObjectHandle image, QPDFObjectHandle resources) {
  QPDFObjectHandle dict = image.getDict();
  QPDFObjectHandle space = dict.getKey("/ColorSpace");
  if (!space.isArray() || space.getArrayNItems() != 4) return;
  QPDFObjectHandle family = space.getArrayItem(0);
  if (!family.isName() || (family.getName() != "/I" && family.getName() != "/Indexed")) return;
  QPDFObjectHandle base = space.getArrayItem(1);
  if (base.isName()) {
    QPDFObjectHandle device = deviceSpaceFor(base.getName());
    if (device.isInitialized()) {
      base = device;
    } else if (base.getName().rfind("/Device", 0) != 0 && resources.isDictionary()) {
      QPDFObjectHandle named = resources.getKey("/ColorSpace");
      if (named.isDictionary() && named.hasKey(base.getName())) base = named.getKey(base.getName());
    }
  }
  QPDFObjectHandle complete = QPDFObjectHandle::newArray(
      {QPDFObjectHandle::newName("/Indexed"), base, space.getArrayItem(2), space.getArrayItem(3)});
  dict.replaceKey("/ColorSpace", complete);
}

std::set<QPDFObjGen> imagesOf(QPDFPageObjectHelper& helper) {
  std::set<QPDFObjGen> images;
  for (auto& [name, image] : helper.getImages()) images.insert(image.getObjGen());
  return images;
}

// Moves the large inline images of one page or form into image XObjects of its resources.
void externalize(QPDFPageObjectHelper helper, size_t minBytes) {
  const std::set<QPDFObjGen> before = imagesOf(helper);
  helper.externalizeInlineImages(minBytes, true);
  QPDFObjectHandle resources = helper.getAttribute("/Resources", false);
  for (auto& [name, image] : helper.getImages())
    if (!before.count(image.getObjGen())) completeIndexedSpace(image, resources);
}

}  // namespace

int externalizeLargeInlineImages(QPDF& pdf, size_t minBytes) {
  int rewritten = 0;
  std::set<QPDFObjGen> formsSeen;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    try {
      if (holdsLargeInlineImage(page.getObjectHandle(), true, minBytes)) {
        // The new images go into the page's resources, which must be there to take them.
        if (!page.getAttribute("/Resources", false).isDictionary())
          page.getObjectHandle().replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        externalize(page, minBytes);
        ++rewritten;
      }
      page.forEachFormXObject(true, [&](QPDFObjectHandle& form, QPDFObjectHandle&, std::string const&) {
        if (!formsSeen.insert(form.getObjGen()).second) return;
        try {
          // A form without resources of its own names the page's; the new image would need
          // resources that hide them.
          if (form.getDict().getKey("/Resources").isDictionary() &&
              holdsLargeInlineImage(form, false, minBytes)) {
            externalize(QPDFPageObjectHelper(form), minBytes);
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
