// Sorting objects by a key path of their properties ("title", "bestCompressedFile.percentValue").
#pragma once

#include <QCollator>
#include <QObject>
#include <QString>
#include <QVariant>

namespace model {

enum class SortOrder { ascending, descending };
enum class SortComparison {
  standard,           // numbers by value, dates by time, texts by code point
  localizedStandard,  // texts as a file manager sorts names: by the locale, numbers by value
};

struct SortDescriptor {
  QString keyPath;  // empty: the content's own order
  SortOrder order = SortOrder::ascending;
  SortComparison comparison = SortComparison::standard;

  // The application's rule for the files sort key: "title" ascending in the localised standard
  // comparison (so "2" sorts before "10"); every other key descending, so the newest, largest and
  // best-reduced files come first.
  static SortDescriptor forFilesSortKey(const QString& key);
};

// The value at a dotted key path of QObject properties; invalid when a step has no value.
QVariant valueForKeyPath(const QObject* object, const QString& keyPath);

// Orders two objects by the descriptor: true when a goes before b. A missing value counts as
// smaller than any value, so it comes first ascending and last descending.
class KeyPathComparator {
 public:
  explicit KeyPathComparator(const SortDescriptor& sort);
  bool operator()(const QObject* a, const QObject* b) const;
  // < 0, 0 or > 0 for the two values in ascending order.
  int compareValues(const QVariant& a, const QVariant& b) const;
  // Names as a file manager sorts them: "Report 2" before "Report 10".
  int compareNames(const QString& a, const QString& b) const;

 private:
  SortDescriptor m_sort;
  QCollator m_collator;
};

}  // namespace model
