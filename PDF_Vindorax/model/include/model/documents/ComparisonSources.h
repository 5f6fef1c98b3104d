// The entries of a comparison side's source menu: the original, then its variants.
#pragma once

#include <QList>
#include <QString>

namespace model {

class OriginalPDFFile;
class PDFFile;

struct ComparisonSource {
  PDFFile* file = nullptr;  // none for the separator
  QString title;
  bool enabled = false;
  bool choosable = false;  // choosing the entry shows its file; otherwise choosing it does nothing
  bool selected = false;   // the entry of the file the side shows
  bool isSeparator() const { return file == nullptr; }
};

// The original ("Original (size)"), a separator, and each variant in the order of the original's
// variants (by profile rank): a successful one by its menu title, one compressing as
// "<menu title> (Compressing…)" (listed, not choosable), any other disabled. Empty without an
// original. Main thread.
QList<ComparisonSource> comparisonSources(OriginalPDFFile* original, const PDFFile* shownFile);

}  // namespace model
