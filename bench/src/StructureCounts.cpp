// Structure counts through qpdf's document helpers.
#include "StructureCounts.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <set>
#include <sstream>
#include <vector>

namespace bench {

namespace {

// The seen set is shared by all levels, so an item reached by two routes counts once, at the first
// visit. The kids of a repeated item are skipped with it.
int countOutlines(std::vector<QPDFOutlineObjectHelper> items, std::set<QPDFObjGen>& seen) {
  int count = 0;
  for (QPDFOutlineObjectHelper& item : items) {
    const QPDFObjGen og = item.getObjectHandle().getObjGen();
    // Only indirect objects have a number to remember; direct items are counted without this
    // check.
    if (og.isIndirect() && !seen.insert(og).second) continue;
    count += 1 + countOutlines(item.getKids(), seen);
  }
  return count;
}

// Structure elements are dictionaries with /S; marked-content and object references (/Type /MCR,
// /OBJR) and plain integers in /K are leaves, not elements.
int countStructureElements(QPDFObjectHandle node, std::set<QPDFObjGen>& seen, int depth) {
  constexpr int kMaximumDepth = 500;
  // The seen set ends reference loops, while this limit bounds the recursion on long chains.
  // Arrays use up a level too, so elements nested through /K arrays take two levels each. Anything
  // deeper adds nothing to the count.
  if (depth > kMaximumDepth) return 0;
  if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return 0;
  if (node.isArray()) {
    int count = 0;
    for (int i = 0; i < node.getArrayNItems(); ++i) {
      count += countStructureElements(node.getArrayItem(i), seen, depth + 1);
    }
    return count;
  }
  if (!node.isDictionary()) return 0;
  const bool isElement = node.hasKey("/S");
  // A dictionary without /S adds nothing itself, but its /K is still followed. A missing /K comes
  // back as null and ends at the dictionary test above.
  return (isElement ? 1 : 0) + countStructureElements(node.getKey("/K"), seen, depth + 1);
}

}  // namespace

StructureCounts countStructure(QPDF& pdf) {
  StructureCounts counts;
  QPDFPageDocumentHelper pages(pdf);
  for (QPDFPageObjectHelper& page : pages.getAllPages()) {
    ++counts.pages;
    for (QPDFAnnotationObjectHelper& annotation : page.getAnnotations()) {
      QPDFObjectHandle subtype = annotation.getObjectHandle().getKey("/Subtype");
      // A missing or malformed subtype becomes an empty name, and so counts as an ordinary
      // annotation.
      const std::string name = subtype.isName() ? subtype.getName() : std::string();
      if (name == "/Link") {
        // Widgets fall through both branches, since form fields are counted separately below.
        ++counts.links;
      } else if (name != "/Widget") {
        ++counts.annotations;
      }
    }
  }
  QPDFAcroFormDocumentHelper forms(pdf);
  counts.fields = static_cast<int>(forms.getFormFields().size());

  QPDFOutlineDocumentHelper outlines(pdf);
  std::set<QPDFObjGen> seenOutlines;
  counts.bookmarks = countOutlines(outlines.getTopLevelOutlines(), seenOutlines);

  QPDFObjectHandle root = pdf.getRoot();
  QPDFObjectHandle tree = root.getKey("/StructTreeRoot");
  if (tree.isDictionary()) {
    std::set<QPDFObjGen> seenElements;
    // Marks the tree root as visited, so a /K entry that points back to it is not walked as an
    // element.
    if (tree.isIndirect()) seenElements.insert(tree.getObjGen());
    counts.structureElements = countStructureElements(tree.getKey("/K"), seenElements, 0);
  }
  QPDFObjectHandle intents = root.getKey("/OutputIntents");
  if (intents.isArray()) counts.outputIntents = intents.getArrayNItems();
  QPDFObjectHandle markInfo = root.getKey("/MarkInfo");
  if (markInfo.isDictionary()) {
    QPDFObjectHandle marked = markInfo.getKey("/Marked");
    // The type test comes first, so a /Marked value that is not a boolean reads as false.
    counts.marked = marked.isBool() && marked.getBoolValue();
  }
  return counts;
}

// The flag is printed as 0 or 1, so each value on the line is a number.
std::string formatCounts(const StructureCounts& counts) {
  std::ostringstream out;
  out << "pages=" << counts.pages << " links=" << counts.links << " annotations=" << counts.annotations
      << " fields=" << counts.fields << " bookmarks=" << counts.bookmarks
      << " structure=" << counts.structureElements << " intents=" << counts.outputIntents
      << " marked=" << (counts.marked ? 1 : 0);
  return out.str();
}

}  // namespace bench
