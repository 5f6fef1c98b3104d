// Counts of the document parts that a rewrite must keep: pages, links, annotations, form fields,
// bookmarks, the tagging structure and the output intents.
#pragma once

#include <qpdf/QPDF.hh>

#include <string>

namespace bench {

struct StructureCounts {
  int pages = 0;
  int links = 0;              // link annotations
  int annotations = 0;        // annotations other than links and widgets (popups included)
  int fields = 0;             // terminal form fields reachable from the form's field list
  int bookmarks = 0;          // outline items at every level
  int structureElements = 0;  // structure elements below the structure tree root
  int outputIntents = 0;      // entries of the document's output intents (with their profiles)
  bool marked = false;        // MarkInfo says the document is tagged
};

// Counts the parts of an opened document. Reference loops in the outline or the structure tree
// are followed once.
StructureCounts countStructure(QPDF& pdf);

// One line of "name=value" pairs, in the order of the fields above.
std::string formatCounts(const StructureCounts& counts);

}  // namespace bench
