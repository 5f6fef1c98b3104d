// The savings of the application and its companions, added up for the statistics menu item.
#pragma once

#include <platform/StatisticsFile.h>

#include <QDateTime>
#include <QString>

namespace platform {
class UserDefaults;
}

namespace model {

using platform::StatisticsTotals;

// The application's own totals, those of "clt.plist" and "aa.plist" in the preferences folder
// (each only when it holds both totals as integers) and those of the application group's suite
// (read again, as other programs write it), added up (each sum stopping at the 64-bit limit).
StatisticsTotals readAllStatisticsTotals(platform::UserDefaults& standard, platform::UserDefaults& group);

// The statistics item: its title "You have saved %@ of disk space." and tool tip "since %@"
// (the first launch in the long date format). Hidden (an empty title) when nothing was saved or
// the first launch is not known.
struct StatisticsItemText {
  QString title;
  QString toolTip;
  bool visible() const { return !title.isEmpty(); }
};
StatisticsItemText statisticsItemText(const StatisticsTotals& totals, const QDateTime& firstLaunch);

}  // namespace model
