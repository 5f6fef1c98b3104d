// Number formatting for the interface: byte counts, reduction percentages, counts, numbers as text.
#include "platform/Formatters.h"

#include <QCoreApplication>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

namespace {

enum class Rounding { up, down };

// The number shown in percent (fraction times 100) rounded to `digits` fraction digits, counted
// in whole units of the last digit. It works on the shortest decimal text of the double, as
// number formatters do: 0.29 is 29 percent, although 0.29 * 100 is 28.999999999999996 in binary,
// and 0.4599999999 stays below 46. Nothing for values too large to count this way.
std::optional<qint64> percentUnits(double fraction, int digits, Rounding rounding) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, fraction, std::chars_format::scientific);
  if (written.ec != std::errc()) return std::nullopt;
  // "d.ddde-XX": the significant digits and the power of ten of the first one.
  const std::string_view form(text, static_cast<std::size_t>(written.ptr - text));
  const std::size_t e = form.find('e');
  if (e == std::string_view::npos) return std::nullopt;
  std::string significand;
  for (const char c : form.substr(0, e))
    if (c != '.') significand += c;
  int exponent = 0;
  const std::string_view power = form.substr(e + 1);
  const char* start = power.data() + (power.front() == '+' ? 1 : 0);
  if (std::from_chars(start, power.data() + power.size(), exponent).ec != std::errc()) return std::nullopt;
  // The value in units of the last shown digit is significand * 10^shift.
  const int shift = exponent - static_cast<int>(significand.size()) + 1 + 2 + digits;
  const int integerDigits = static_cast<int>(significand.size()) + shift;
  if (integerDigits > 18) return std::nullopt;
  qint64 units = 0;
  bool remainder = false;
  for (int i = 0; i < static_cast<int>(significand.size()); ++i) {
    const int digit = significand[static_cast<std::size_t>(i)] - '0';
    if (i < integerDigits)
      units = units * 10 + digit;
    else if (digit != 0)
      remainder = true;
  }
  for (int i = static_cast<int>(significand.size()); i < integerDigits; ++i) units *= 10;
  if (remainder && rounding == Rounding::up) ++units;
  return units;
}

QString shortest(double value, const QLocale& locale) {
  return locale.toString(value, 'f', QLocale::FloatingPointShortest);
}

bool isNumberType(int typeId) {
  switch (typeId) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

std::optional<double> countOf(const QVariant& value) {
  if (!value.isValid() || value.isNull() || !isNumberType(value.typeId())) return std::nullopt;
  const double count = value.toDouble();
  if (std::isnan(count)) return std::nullopt;
  return count;
}

}  // namespace

QString byteCountString(qint64 bytes, const QLocale& locale) {
  if (bytes <= 0) return {};
  if (bytes < 1000) {
    const QString number = locale.toString(bytes);
    return bytes == 1 ? QCoreApplication::translate("Formatters", "%1 byte").arg(number)
                      : QCoreApplication::translate("Formatters", "%1 bytes").arg(number);
  }
  struct Unit {
    const char* name;
    qint64 shownPerUnit;  // 10 to the number of fraction digits the unit is shown with
  };
  // The fraction digits of each unit, as file managers show them.
  static const Unit units[] = {{"KB", 1}, {"MB", 10}, {"GB", 100}, {"TB", 100}, {"PB", 100}, {"EB", 100}};
  constexpr int kUnits = 6;
  // Whole numbers throughout: in binary 1.015 GB is a hair below 1.015 and would round down.
  qint64 bytesPerUnit = 1000;
  for (int unit = 0; unit < kUnits; ++unit) {
    const qint64 shownPerUnit = units[unit].shownPerUnit;
    const qint64 bytesPerStep = bytesPerUnit / shownPerUnit;  // bytes per last shown digit
    qint64 steps = bytes / bytesPerStep;
    const qint64 rest = bytes % bytesPerStep;
    if (rest >= bytesPerStep - rest) ++steps;  // half away from zero
    if (steps < 1000 * shownPerUnit || unit == kUnits - 1)
      return shortest(static_cast<double>(steps) / static_cast<double>(shownPerUnit), locale) +
             QLatin1Char(' ') + QCoreApplication::translate("Formatters", units[unit].name);
    bytesPerUnit *= 1000;
  }
  return {};
}

QString percentReduceString(double fraction, const QLocale& locale) {
  if (!(fraction > 0) || !std::isfinite(fraction)) return {};
  // Small reductions round up, so a file that got smaller never reads "0%"; others round down.
  const bool small = fraction < 0.1;
  const int digits = small ? 2 : 0;
  const std::optional<qint64> units = percentUnits(fraction, digits, small ? Rounding::up : Rounding::down);
  const double percent =
      units ? static_cast<double>(*units) / (small ? 100.0 : 1.0) : std::floor(fraction * 100.0);
  return shortest(percent, locale) + locale.percent();
}

bool intCountToBool(const QVariant& count) {
  const std::optional<double> value = countOf(count);
  return value && *value >= 2;
}

bool intCountToBool2(const QVariant& count) {
  const std::optional<double> value = countOf(count);
  return value && *value < 2;
}

QString stringToNumberForward(const QVariant& number) {
  if (!number.isValid() || number.isNull()) return QStringLiteral("");
  switch (number.typeId()) {
    case QMetaType::Bool:
      return number.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
      return QString::number(number.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
      return number.toString();
  }
}

NumberFromText stringToNumberReverse(const QVariant& value, const QLocale& locale) {
  if (value.isValid() && !value.isNull() && isNumberType(value.typeId())) return {value, false};
  if (!value.isValid() || value.isNull()) return {QVariant(qint64(0)), true};
  if (value.typeId() != QMetaType::QString) return {};

  const QString text = value.toString();
  bool hasDigit = false;
  for (const QChar c : text)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) hasDigit = true;
  if (!hasDigit) return {QVariant(qint64(0)), true};

  const QString trimmed = text.trimmed();
  bool ok = false;
  const qint64 whole = locale.toLongLong(trimmed, &ok);
  if (ok) return {QVariant(whole), false};
  const double real = locale.toDouble(trimmed, &ok);
  if (ok && std::isfinite(real)) return {QVariant(real), false};
  return {};
}

}  // namespace platform
