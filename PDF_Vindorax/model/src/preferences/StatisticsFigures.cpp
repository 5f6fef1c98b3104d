/*
 * Adds up bytes before and after compression and turns the figures into display text.
 * readStatisticsFigures takes the application row from the user defaults and sums three statistics
 * files into the automation row, which also collects the paths of files that could not be used.
 * The ratio and text functions only work on figures already read.
 */
#include "model/preferences/StatisticsFigures.h"

#include <platform/Formatters.h>
#include <platform/StatisticsFile.h>
#include <platform/UserDefaults.h>

#include <QCoreApplication>

#include <limits>

namespace model {

namespace {

using platform::StatisticsFile;

void add(StatisticsRow& row, qint64 original, qint64 compressed) {
  row.original = platform::saturatedSum(row.original, original);
  row.compressed = platform::saturatedSum(row.compressed, compressed);
}

enum class Pairing {
  bothOrNothing,  // the totals count only together
  eachOnItsOwn,   // a missing total counts as 0
};

void addStore(StatisticsRow& row, StatisticsFile::Store store, Pairing pairing) {
  const StatisticsFile file(store);
  const StatisticsFile::Content content = file.readContent();
  switch (content.kind) {
    case StatisticsFile::Content::Kind::noFile:
      // A missing file adds nothing and is not reported, unlike one that exists but is unusable.
      return;
    case StatisticsFile::Content::Kind::unusable:
      row.unreadable.append(file.path());
      return;
    case StatisticsFile::Content::Kind::dictionary:
      break;
  }
  // One total without the other would distort the ratio of the summed row, so such a file is left
  // out whole.
  if (pairing == Pairing::bothOrNothing && (!content.originalSize || !content.compressedSize)) return;
  add(row, content.originalSize.value_or(0), content.compressedSize.value_or(0));
}

}  // namespace

// The share of bytes saved: 1000 bytes reduced to 250 give 0.75, and a result larger than its
// source gives a negative ratio.
double StatisticsRow::averageCompressionRatio() const {
  if (original == 0) return 0.0;
  return 1.0 - static_cast<double>(compressed) / static_cast<double>(original);
}

StatisticsFigures readStatisticsFigures(platform::UserDefaults& standard) {
  StatisticsFigures figures;
  figures.application.original = standard.integerValue(QLatin1String(StatisticsFile::originalTotalKey));
  figures.application.compressed = standard.integerValue(QLatin1String(StatisticsFile::compressedTotalKey));
  addStore(figures.automation, StatisticsFile::Store::CommandLineTool, Pairing::bothOrNothing);
  addStore(figures.automation, StatisticsFile::Store::WorkflowAction, Pairing::bothOrNothing);
  addStore(figures.automation, StatisticsFile::Store::GroupSuite, Pairing::eachOnItsOwn);
  return figures;
}

QString statisticsByteText(qint64 bytes, const QLocale& locale) {
  if (bytes == 0) return QCoreApplication::translate("StatisticsViewController", "0 bytes");
  if (bytes < 0) {
    // The smallest qint64 has no positive counterpart and negating it would overflow, so its
    // magnitude is shown one byte short.
    const qint64 magnitude =
        bytes == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -bytes;
    return locale.negativeSign() + platform::byteCountString(magnitude, locale);
  }
  return platform::byteCountString(bytes, locale);
}

QString statisticsRatioText(double ratio, const QLocale& locale) {
  return locale.toString(ratio * 100.0, 'f', 1) + locale.percent();
}

}  // namespace model
