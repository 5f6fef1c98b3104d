// The figures of the statistics window: the application's own savings and those of its three
// automation front ends (command-line tool, workflow action, Shortcuts-style actions) added up.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace platform {
class UserDefaults;
}

namespace model {

// One row of the window. The totals are bytes; compressed totals above the originals (possible in
// the front ends' stores) give a negative saving and ratio, shown as they are.
struct StatisticsRow {
  qint64 original = 0;
  qint64 compressed = 0;
  // Stores that exist but cannot be used (not readable, not a property list, no dictionary):
  // their paths. Their share is missing from the totals, which the window says.
  QStringList unreadable;

  qint64 saved() const { return original - compressed; }
  // 1 - compressed / original, or 0 without originals.
  double averageCompressionRatio() const;
};

struct StatisticsFigures {
  StatisticsRow application;
  StatisticsRow automation;
};

// The application's totals from its settings; the front ends' from "clt.plist" and "aa.plist"
// (each only when it holds both totals as integers) and the application group's suite (each total
// on its own, a missing one read as 0). Reads the files every time; writes nothing.
StatisticsFigures readStatisticsFigures(platform::UserDefaults& standard);

// A byte figure as the window shows it: a file manager's size text, "0 bytes" for nothing, with a
// minus sign when negative.
QString statisticsByteText(qint64 bytes, const QLocale& locale = QLocale());
// A ratio (1 = 100 %) as percent with one fraction digit, negative ones included.
QString statisticsRatioText(double ratio, const QLocale& locale = QLocale());

}  // namespace model
