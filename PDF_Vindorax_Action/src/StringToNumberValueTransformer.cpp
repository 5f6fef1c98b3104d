// The two directions of the text-field transformer.
#include "action/StringToNumberValueTransformer.h"

#include <platform/NumberTypes.h>

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace action {

// Converts between a parameter's number and the text of a field; input that a direction cannot
// take gives an empty value. Integer types are printed directly and whole floating-point numbers
// as integers, while text is scanned by hand up to the first character that does not fit, so
// "12abc" gives 12.
QVariant StringToNumberValueTransformer::transformedValue(const QVariant& value) {
  if (!value.isValid() || value.isNull() || !platform::isNumberType(value.typeId())) return {};
  const double number = value.toDouble();
  const bool integral = value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float;
  if (integral) return QString::number(value.toLongLong());
  // The bound keeps the cast within 64 bits: 3.0 becomes "3", while 1e19 is left to the shortest
  // form.
  if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) < 9.2e18)
    return QString::number(static_cast<qint64>(number));
  return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

QVariant StringToNumberValueTransformer::reverseTransformedValue(const QVariant& value) {
  if (value.typeId() != QMetaType::QString) return {};
  const QString text = value.toString();
  qsizetype at = 0;
  while (at < text.size() && text.at(at).isSpace()) ++at;
  bool negative = false;
  if (at < text.size() && (text.at(at) == QLatin1Char('-') || text.at(at) == QLatin1Char('+')))
    negative = text.at(at++) == QLatin1Char('-');
  qint64 magnitude = 0;
  // One above the largest int, so that "-2147483648" keeps its value while "2147483648" is clamped
  // to 2147483647. Capping at each digit keeps long numbers from overflowing the 64-bit sum.
  const qint64 limit = static_cast<qint64>(std::numeric_limits<int>::max()) + 1;
  while (at < text.size() && text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9')) {
    magnitude = std::min(limit, magnitude * 10 + (text.at(at).unicode() - u'0'));
    ++at;
  }
  const qint64 signedValue = negative ? -magnitude : magnitude;
  const qint64 clamped =
      std::clamp<qint64>(signedValue, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  return static_cast<int>(clamped);
}

}  // namespace action
