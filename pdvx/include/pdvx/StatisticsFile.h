// The totals of original and compressed sizes in a statistics property list ("clt.plist"),
// updated by several processes without losing each other's sums or a file that is unreadable.
#pragma once

#include <QString>

#include <functional>

namespace pdvx {

// One statistics file: a dictionary with "StatisticsOriginalFileSizeTotal" and
// "StatisticsCompressedFileSizeTotal" (64-bit integers) and any other entries, which are kept.
// add() takes a lock file beside the file (path + ".lock"), so concurrent writers are serialised,
// and replaces the file atomically. A file that cannot be read or parsed, or whose top level is
// not a dictionary, is renamed aside (path + ".corrupt-<UTC timestamp>") and the totals start
// again from zero; it is never overwritten. Any thread; one call at a time per object.
class StatisticsFile {
 public:
  // Receives one diagnostic line for the system log (a file set aside).
  using LogSink = std::function<void(const QString& line)>;

  struct Result {
    bool recorded = false;
    // Set when the failure is to be shown to the user: an existing file that could not be
    // rewritten, set aside or locked. A missing preferences folder, or a new file that cannot
    // be written, fails silently (the application has never run).
    QString error;
  };

  static constexpr const char* originalTotalKey = "StatisticsOriginalFileSizeTotal";
  static constexpr const char* compressedTotalKey = "StatisticsCompressedFileSizeTotal";

  explicit StatisticsFile(QString path, LogSink log = {});

  QString path() const { return m_path; }

  // Adds the two sizes (bytes) to the totals. Sums saturate at the 64-bit limits.
  Result add(qint64 originalSize, qint64 compressedSize);

  // How long add() waits for another writer's lock (milliseconds); tests shorten it.
  void setLockTimeout(int milliseconds) { m_lockTimeoutMs = milliseconds; }

 private:
  QString m_path;
  LogSink m_log;
  int m_lockTimeoutMs = 10000;
};

}  // namespace pdvx
