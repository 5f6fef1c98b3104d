// Number formatting for the interface: byte counts, reduction percentages, counts, numbers as text.
#include "platform/Formatters.h"

#include <QCoreApplication>

#include <cmath>
#include <optional>

namespace platform {

namespace {

// Doubles carry binary error (0.29 * 100 = 28.999999999999996); a rounding step looks this far
// past it, far below any digit that is shown.
constexpr double kRoundingSlack = 1e-7;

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
  static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  // The fraction digits of each unit, as file managers show them.
  static const int digits[] = {0, 1, 2, 2, 2, 2};
  constexpr int kUnits = 6;
  double scale = 1000.0;
  for (int unit = 0; unit < kUnits; ++unit, scale *= 1000.0) {
    const double factor = std::pow(10.0, digits[unit]);
    const double rounded = std::round(static_cast<double>(bytes) / scale * factor) / factor;
    if (rounded < 1000.0 || unit == kUnits - 1)
      return shortest(rounded, locale) + QLatin1Char(' ') +
             QCoreApplication::translate("Formatters", units[unit]);
  }
  return {};
}

QString percentReduceString(double fraction, const QLocale& locale) {
  if (!(fraction > 0) || !std::isfinite(fraction)) return {};
  double percent;
  if (fraction < 0.1) {
    // Small reductions round up, so a file that got smaller never reads "0%".
    percent = std::ceil(fraction * 10000.0 - kRoundingSlack) / 100.0;
  } else {
    percent = std::floor(fraction * 100.0 + kRoundingSlack);
  }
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
