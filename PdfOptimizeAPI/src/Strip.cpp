// The strip mask: flattening through qpdf's annotation helpers, and removal of catalog, page and
// object entries.
#include "Strip.h"

#include "Options.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <functional>
#include <vector>

namespace pdfopt {
namespace {

std::string subtypeOf(QPDFObjectHandle annot) {
  auto subtype = annot.isDictionary() ? annot.getKey("/Subtype") : QPDFObjectHandle::newNull();
  return subtype.isName() ? subtype.getName() : std::string();
}

std::vector<QPDFObjectHandle> annotsOf(QPDFObjectHandle page) {
  auto annots = page.getKey("/Annots");
  return annots.isArray() ? annots.getArrayAsVector() : std::vector<QPDFObjectHandle>();
}

void setAnnots(QPDFObjectHandle page, const std::vector<QPDFObjectHandle>& annots) {
  if (annots.empty())
    page.removeKey("/Annots");
  else
    page.replaceKey("/Annots", QPDFObjectHandle::newArray(annots));
}

// Keeps on every page only the annotations for which keep() holds.
void filterAnnotations(QPDF& pdf, const std::function<bool(QPDFObjectHandle)>& keep) {
  for (QPDFObjectHandle page : pdf.getAllPages()) {
    auto annots = annotsOf(page);
    std::vector<QPDFObjectHandle> kept;
    for (auto& a : annots)
      if (keep(a)) kept.push_back(a);
    if (kept.size() != annots.size()) setAnnots(page, kept);
  }
}

// Flattens form widgets (forms) and/or the annotations other than widgets and links (others).
// qpdf's helper flattens every annotation it is shown, so the ones that must stay are set aside
// while it runs and put back afterwards.
void flatten(QPDF& pdf, bool forms, bool others) {
  QPDFObjectHandle root = pdf.getRoot();
  if (forms) {
    try {
      QPDFAcroFormDocumentHelper(pdf).generateAppearancesIfNeeded();
    } catch (std::exception&) {
      // Fields whose appearance cannot be made keep the one they have.
    }
  }
  QPDFObjectHandle acroForm = root.getKey("/AcroForm");

  struct PageAside {
    QPDFObjectHandle page;
    std::vector<QPDFObjectHandle> kept;
  };
  std::vector<PageAside> aside;
  for (QPDFObjectHandle page : pdf.getAllPages()) {
    auto annots = annotsOf(page);
    if (annots.empty()) continue;
    PageAside entry{page, {}};
    std::vector<QPDFObjectHandle> toFlatten;
    for (auto& a : annots) {
      std::string subtype = subtypeOf(a);
      if (subtype == "/Popup") {
        if (!others) entry.kept.push_back(a);  // removed along with the annotations they belong to
        continue;
      }
      bool flattenIt = subtype == "/Widget" ? forms : subtype == "/Link" ? false : others;
      (flattenIt ? toFlatten : entry.kept).push_back(a);
    }
    setAnnots(page, toFlatten);
    aside.push_back(std::move(entry));
  }

  QPDFPageDocumentHelper(pdf).flattenAnnotations(0, an_invisible | an_hidden);

  bool formRemoved = forms && !root.hasKey("/AcroForm");
  for (auto& entry : aside) {
    std::vector<QPDFObjectHandle> annots;
    for (auto& a : annotsOf(entry.page)) {
      // Widgets of a form that is gone (those without an appearance to flatten) go with it.
      if (formRemoved && subtypeOf(a) == "/Widget") continue;
      annots.push_back(a);
    }
    annots.insert(annots.end(), entry.kept.begin(), entry.kept.end());
    if (others)
      for (auto& a : annots)
        if (a.isDictionary()) a.removeKey("/Popup");
    setAnnots(entry.page, annots);
  }
  if (!forms) {
    if (acroForm.isInitialized() && !acroForm.isNull()) root.replaceKey("/AcroForm", acroForm);
  }
}

void removeFromEveryObject(QPDF& pdf, const std::vector<const char*>& keys) {
  auto strip = [&](QPDFObjectHandle dict) {
    if (!dict.isDictionary()) return;
    for (const char* key : keys) dict.removeKey(key);
  };
  for (auto& object : pdf.getAllObjects()) {
    if (object.isStream())
      strip(object.getDict());
    else
      strip(object);
  }
  // Annotations written directly into a page's array are not objects of their own.
  for (const QPDFObjectHandle& page : pdf.getAllPages())
    for (auto& a : annotsOf(page))
      if (!a.isIndirect()) strip(a);
}

}  // namespace

void applyStrip(QPDF& pdf, uint32_t mask) {
  QPDFObjectHandle root = pdf.getRoot();
  bool forms = mask & kStripFlattenFormFields;
  bool others = mask & kStripFlattenOtherAnnotations;
  if (forms || others) flatten(pdf, forms, others);
  if (mask & kStripLinkAnnotations)
    filterAnnotations(pdf, [](QPDFObjectHandle a) { return subtypeOf(a) != "/Link"; });

  std::vector<const char*> catalogKeys, pageKeys, objectKeys;
  if (mask & kStripThreads) {
    catalogKeys.push_back("/Threads");
    pageKeys.push_back("/B");
  }
  if (mask & kStripMetadata) objectKeys.push_back("/Metadata");
  if (mask & kStripPieceInfo) objectKeys.push_back("/PieceInfo");
  if (mask & kStripStructureTree) {
    catalogKeys.push_back("/StructTreeRoot");
    catalogKeys.push_back("/MarkInfo");
    objectKeys.push_back("/StructParent");
    objectKeys.push_back("/StructParents");
  }
  if (mask & kStripThumbnails) pageKeys.push_back("/Thumb");
  if (mask & kStripSpiderInfo) {
    catalogKeys.push_back("/SpiderInfo");
    pageKeys.push_back("/ID");
    pageKeys.push_back("/PZ");
    auto names = root.getKey("/Names");
    if (names.isDictionary()) {
      names.removeKey("/IDS");
      names.removeKey("/URLS");
    }
  }
  if (mask & kStripAlternateImages) objectKeys.push_back("/Alternates");
  if (mask & kStripOutputIntents) {
    catalogKeys.push_back("/OutputIntents");
    pageKeys.push_back("/OutputIntents");
  }

  for (const char* key : catalogKeys) root.removeKey(key);
  if (!pageKeys.empty())
    for (QPDFObjectHandle page : pdf.getAllPages())
      for (const char* key : pageKeys) page.removeKey(key);
  if (!objectKeys.empty()) removeFromEveryObject(pdf, objectKeys);
}

}  // namespace pdfopt
