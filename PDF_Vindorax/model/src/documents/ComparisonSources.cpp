/*
 * Builds the source list for a comparison: the original, a default-constructed entry, then one
 * entry per compressed variant. A successful variant is enabled and choosable, a running one is
 * enabled but not choosable, and others are neither. Without an original the list is empty.
 */
#include "model/documents/ComparisonSources.h"

#include "model/documents/CompressedPDFFile.h"
#include "model/documents/OriginalPDFFile.h"

#include <QCoreApplication>

namespace model {

QList<ComparisonSource> comparisonSources(OriginalPDFFile* original, const PDFFile* shownFile) {
  QList<ComparisonSource> entries;
  if (!original) return entries;
  entries.append({original, original->originalMenuItemTitle(), true, true, shownFile == original});
  entries.append(ComparisonSource{});
  for (CompressedPDFFile* variant : original->compressedFiles()) {
    // The entry for the file being shown is marked by comparing pointers, whatever the variant's
    // state.
    ComparisonSource entry{variant, variant->menuTitle(), false, false, shownFile == variant};
    if (variant->hasBeenSuccessfulyCompressed()) {
      entry.enabled = entry.choosable = true;
    } else if (variant->isCompressing()) {
      //: A compression profile in the comparison's source menu while its result is being made.
      entry.title =
          QCoreApplication::translate("ComparisonSources", "%1 (Compressing…)").arg(variant->menuTitle());
      entry.enabled = true;
    }
    entries.append(entry);
  }
  return entries;
}

}  // namespace model
