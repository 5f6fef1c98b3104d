// The totals of original and compressed sizes that the programs other than the application keep,
// each in a property list of its own in the preferences folder: "clt.plist" (the command-line
// tool), "aa.plist" (the workflow action) and the application group's suite (the Shortcuts-style
// actions). The application reads all three for its statistics.
#pragma once

#include "platform/Result.h"

#include <QString>

#include <functional>
#include <optional>

namespace platform {

// a + b, stopping at the 64-bit limits instead of wrapping around.
qint64 saturatedSum(qint64 a, qint64 b);

// Bytes before and after compression, summed over every file a program compressed.
struct StatisticsTotals {
  qint64 originalSize = 0;
  qint64 compressedSize = 0;

  qint64 saved() const { return originalSize - compressedSize; }
  // Adds the other totals; each sum stops at the 64-bit limits.
  StatisticsTotals& operator+=(const StatisticsTotals& more) {
    originalSize = saturatedSum(originalSize, more.originalSize);
    compressedSize = saturatedSum(compressedSize, more.compressedSize);
    return *this;
  }
};

// One statistics file: a dictionary with "StatisticsOriginalFileSizeTotal" and
// "StatisticsCompressedFileSizeTotal" (64-bit integers) and any other entries, which are kept.
// add() takes a lock file beside the file (path + ".lock", as UserDefaults does, so the group
// suite's writers are serialised with the application's) and replaces the file atomically. A
// file that cannot be read or parsed, or whose top level is not a dictionary, is moved aside
// (moveAside()) and the totals start again from zero; it is never overwritten. Any thread; one
// call at a time per object.
class StatisticsFile {
 public:
  // Receives one diagnostic line for the system log (a file set aside).
  using LogSink = std::function<void(const QString& line)>;

  enum class Store {
    CommandLineTool,  // "clt.plist"
    WorkflowAction,   // "aa.plist"
    GroupSuite,       // the application group's defaults suite, GROUP_ID.plist
  };

  // What add() does when the file's folder does not exist.
  enum class MissingFolder {
    RecordNothing,  // fail silently: the application has never run
    Make,           // make it, as the defaults suites do
  };

  static constexpr const char* originalTotalKey = "StatisticsOriginalFileSizeTotal";
  static constexpr const char* compressedTotalKey = "StatisticsCompressedFileSizeTotal";

  // The file of a store, in AppPaths::preferencesDir().
  static QString pathOf(Store store);

  // The command-line tool records nothing without the folder; the others make it.
  explicit StatisticsFile(Store store, LogSink log = {});
  explicit StatisticsFile(QString path, LogSink log = {},
                          MissingFolder missingFolder = MissingFolder::RecordNothing);

  QString path() const { return m_path; }

  // What a read found: no file, a file that cannot be used (unreadable, not a property list, or a
  // top level that is not a dictionary; reason says which), or a dictionary with the totals that
  // are integers. Reads without the lock: the file is only ever replaced whole.
  struct Content {
    enum class Kind { noFile, unusable, dictionary };
    Kind kind = Kind::noFile;
    std::optional<qint64> originalSize;
    std::optional<qint64> compressedSize;
    QString reason;
  };
  Content readContent() const;

  // The totals as they are stored. A missing file, one that cannot be read or parsed, a top level
  // that is not a dictionary and a missing or non-integer total count as 0.
  StatisticsTotals read() const;
  // The totals only when the file is a dictionary holding both as integers; otherwise none (the
  // statistics item adds nothing of a file that holds one total alone).
  std::optional<StatisticsTotals> readComplete() const;

  // Adds the two sizes (bytes) to the totals; sums saturate at the 64-bit limits. The error of a
  // failure is set when it is to be shown to the user: an existing file that could not be
  // rewritten, set aside or locked. A missing folder (with RecordNothing) or a new file that
  // cannot be written fails with an empty error.
  Result<> add(qint64 originalSize, qint64 compressedSize);

  // A reported size (bytes, as a double) as the totals keep it: the fraction dropped; a size that
  // is negative or not a number counts 0, one beyond the 64-bit range the largest value.
  static qint64 byteCount(double size);

  // How long add() waits for another writer's lock (milliseconds; negative: as long as it takes).
  void setLockTimeout(int milliseconds) { m_lockTimeoutMs = milliseconds; }

 private:
  QString m_path;
  LogSink m_log;
  MissingFolder m_missingFolder;
  int m_lockTimeoutMs = 10000;
};

}  // namespace platform
