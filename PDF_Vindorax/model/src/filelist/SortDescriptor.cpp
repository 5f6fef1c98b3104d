/*
 * Orders objects by a property reached through a dotted key path. The comparator reads the value
 * from both objects, compares them according to their types and applies the sort direction last,
 * which makes it a less-than test for the standard sort algorithms.
 */
#include "model/filelist/SortDescriptor.h"

#include <QDateTime>
#include <QLocale>
#include <QMetaType>

namespace model {

SortDescriptor SortDescriptor::forFilesSortKey(const QString& key) {
  // Titles sort from A to Z by the name comparison; every other key puts the largest or latest
  // value first.
  if (key == QLatin1String("title")) return {key, SortOrder::ascending, SortComparison::localizedStandard};
  return {key, SortOrder::descending, SortComparison::standard};
}

// Each step reads a property of the object the step before it gave: "a.b" reads a from the object,
// then b from the result. An unknown property, or a middle step that is not an object, gives an
// invalid value.
QVariant valueForKeyPath(const QObject* object, const QString& keyPath) {
  const QStringList steps = keyPath.split(QLatin1Char('.'));
  const QObject* current = object;
  QVariant value;
  for (qsizetype i = 0; i < steps.size(); ++i) {
    if (!current) return {};
    value = current->property(steps[i].toLatin1().constData());
    if (i + 1 < steps.size()) {
      // A step in the middle names an object; a null object ends the path without a value.
      current =
          value.metaType().flags().testFlag(QMetaType::PointerToQObject) ? value.value<QObject*>() : nullptr;
    }
  }
  // A null object at the end of the path also counts as no value, so compareValues() treats it as
  // missing.
  if (value.metaType().flags().testFlag(QMetaType::PointerToQObject) && !value.value<QObject*>()) return {};
  return value;
}

KeyPathComparator::KeyPathComparator(const SortDescriptor& sort) : m_sort(sort), m_collator(QLocale()) {
  m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

int KeyPathComparator::compareNames(const QString& a, const QString& b) const {
  // Runs of digits compare by their value and the text between them by the locale, the way a
  // file manager sorts names (QCollator's numeric mode needs ICU, which not every Qt has).
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // Both names are cut into runs of digits and non-digits, compared pair by pair. For "file2"
    // and "file10" the text runs are equal, then 2 is below 10.
    const bool digitA = a[i].isDigit(), digitB = b[j].isDigit();
    qsizetype endA = i, endB = j;
    while (endA < a.size() && a[endA].isDigit() == digitA) ++endA;
    while (endB < b.size() && b[endB].isDigit() == digitB) ++endB;
    const QStringView runA = QStringView(a).mid(i, endA - i), runB = QStringView(b).mid(j, endB - j);
    int order = 0;
    if (digitA && digitB) {
      QStringView x = runA, y = runB;
      while (x.size() > 1 && x.front() == QLatin1Char('0')) x = x.mid(1);
      while (y.size() > 1 && y.front() == QLatin1Char('0')) y = y.mid(1);
      // Without leading zeros the longer run is the larger number, and equal lengths compare digit
      // by digit. No conversion to an integer takes place, so long numbers cannot overflow; "007"
      // equals "7".
      order = x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : x.compare(y);
    } else {
      order = m_collator.compare(runA, runB);
    }
    if (order != 0) return order < 0 ? -1 : 1;
    i = endA;
    j = endB;
  }
  // All shared runs were equal, so the name with text left over is the greater: "a" against "a1"
  // gives 0 - 1 = -1.
  return (i < a.size()) - (j < b.size());
}

int KeyPathComparator::compareValues(const QVariant& a, const QVariant& b) const {
  const bool hasA = a.isValid() && !a.isNull();
  const bool hasB = b.isValid() && !b.isNull();
  // A missing value is below every present one: first in ascending order, last in descending
  // order. Two missing values are equal.
  if (!hasA || !hasB) return int(hasA) - int(hasB);
  // One string is enough to compare both values as text.
  if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) {
    if (m_sort.comparison == SortComparison::localizedStandard)
      return compareNames(a.toString(), b.toString());
    return a.toString().compare(b.toString());
  }
  if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) {
    const QDateTime x = a.toDateTime(), y = b.toDateTime();
    return x < y ? -1 : (y < x ? 1 : 0);
  }
  const double x = a.toDouble(), y = b.toDouble();
  return x < y ? -1 : (y < x ? 1 : 0);
}

bool KeyPathComparator::operator()(const QObject* a, const QObject* b) const {
  const int order = compareValues(valueForKeyPath(a, m_sort.keyPath), valueForKeyPath(b, m_sort.keyPath));
  // Equal values must give false in both directions; the sort algorithms require a strict order,
  // and a stable sort then leaves ties as they were.
  return m_sort.order == SortOrder::ascending ? order < 0 : order > 0;
}

}  // namespace model
