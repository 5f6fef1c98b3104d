// Enumeration of pages and annotation appearances with their resources.
#include "content/ContentResources.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace pdfopt {

namespace {

// Walks the pages in order and lists, for each one, a root for the page itself followed by roots
// for the appearance streams of its annotations. An appearance entry may be a stream or a
// dictionary of streams by state, and each stream found becomes its own root. Nothing is merged,
// so a stream shared by two annotations is listed twice. resourceEntry then looks up names in a
// root's resources.
void addAppearances(QPDFObjectHandle ap, std::vector<ContentRoot>& roots) {
  for (const char* key : {"/N", "/R", "/D"}) {
    QPDFObjectHandle entry = ap.getKey(key);
    std::vector<QPDFObjectHandle> streams;
    if (entry.isStream()) {
      streams.push_back(entry);
    } else if (entry.isDictionary()) {
      for (auto& [state, s] : entry.ditems())
        if (s.isStream()) streams.push_back(s);
    }
    for (auto& s : streams) {
      ContentRoot root;
      root.kind = ContentRoot::Kind::Appearance;
      root.streams.push_back(s);
      // Null when the appearance has none of its own; the page's resources are not put in its
      // place.
      root.resources = s.getDict().getKey("/Resources");
      roots.push_back(std::move(root));
    }
  }
}

}  // namespace

std::vector<ContentRoot> contentRoots(QPDF& pdf) {
  std::vector<ContentRoot> roots;
  for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    ContentRoot root;
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    if (contents.isStream()) {
      root.streams.push_back(contents);
    } else if (contents.isArray()) {
      for (auto& s : contents.aitems())
        if (s.isStream()) root.streams.push_back(s);
    }
    // getAttribute also finds resources inherited from the page tree. With false they are not
    // copied, so a change made through this handle reaches every page sharing them.
    root.resources = page.getAttribute("/Resources", false);
    roots.push_back(std::move(root));
    QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
    if (annots.isArray())
      for (auto& annot : annots.aitems())
        if (annot.isDictionary() && annot.getKey("/AP").isDictionary())
          addAppearances(annot.getKey("/AP"), roots);
  }
  return roots;
}

QPDFObjectHandle resourceEntry(QPDFObjectHandle resources, const std::string& category,
                               const std::string& name) {
  // Missing resources, a missing category and a missing name all come back as null, so callers
  // need one test.
  if (!resources.isDictionary()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle dict = resources.getKey(category);
  if (!dict.isDictionary()) return QPDFObjectHandle::newNull();
  return dict.getKey(name);
}

}  // namespace pdfopt
