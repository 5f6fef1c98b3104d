/*
 * Adds up the original and compressed totals from the standard defaults, two statistics files and
 * the group defaults, then words the saving for display. Both defaults stores use the same two
 * keys as the statistics files.
 */
#include "model/application/StatisticsTotals.h"

#include "model/settings/Settings.h"

#include <platform/Formatters.h>
#include <platform/StatisticsFile.h>
#include <platform/UserDefaults.h>

#include <QCoreApplication>
#include <QLocale>
#include <QVariantMap>

namespace model {

namespace {

constexpr const char* kOriginal = platform::StatisticsFile::originalTotalKey;
constexpr const char* kCompressed = platform::StatisticsFile::compressedTotalKey;

StatisticsTotals totalsOf(platform::UserDefaults& defaults) {
  return {defaults.integerValue(QLatin1String(kOriginal)), defaults.integerValue(QLatin1String(kCompressed))};
}

}  // namespace

StatisticsTotals readAllStatisticsTotals(platform::UserDefaults& standard, platform::UserDefaults& group) {
  StatisticsTotals sum = totalsOf(standard);
  for (const auto store :
       {platform::StatisticsFile::Store::CommandLineTool, platform::StatisticsFile::Store::WorkflowAction}) {
    // A store without a complete pair of totals is left out, so the sum never mixes half a pair.
    if (const auto totals = platform::StatisticsFile(store).readComplete()) sum += *totals;
  }
  // The reload has to come before totalsOf(), which would otherwise add the values held from
  // before it.
  group.reload();
  sum += totalsOf(group);
  return sum;
}

StatisticsItemText statisticsItemText(const StatisticsTotals& totals, const QDateTime& firstLaunch) {
  const QString saved = platform::byteCountString(totals.saved());
  // Without a text for the saving or a valid first launch, both parts stay empty together.
  if (saved.isNull() || !firstLaunch.isValid()) return {};
  return {QCoreApplication::translate("AppDelegate", "You have saved %1 of disk space.").arg(saved),
          QCoreApplication::translate("AppDelegate", "since %1")
              .arg(QLocale().toString(firstLaunch.toLocalTime().date(), QLocale::LongFormat))};
}

}  // namespace model
