// Number formatting for the interface: byte counts, reduction percentages, counts, numbers as text.
#include "platform/Formatters.h"

#include "platform/NumberTypes.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <optional>

namespace platform {

namespace {

// Reductions come from sizes (1 - compressed / original) and carry binary error of about 1e-16,
// which can put an exact 5 % at 5.0000000000000044 or 29 % at 28.999999999999996. A rounding step
// looks this far past a boundary, in units of the last shown digit: far above that error, and far
// below the difference one byte makes in files of up to ten gigabytes.
constexpr double kRoundingSlack = 1e-9;

QString shortest(double value, const QLocale& locale) {
  return locale.toString(value, 'f', QLocale::FloatingPointShortest);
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
  double percent;
  if (fraction < 0.1) {
    // Small reductions round up, so a file that got smaller never reads "0%".
    const double hundredths = std::max(1.0, std::ceil(fraction * 10000.0 - kRoundingSlack));
    percent = hundredths / 100.0;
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
