// Locked, atomic read-modify-write of the statistics totals.
#include "pdvx/StatisticsFile.h"

#include <platform/PropertyList.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QVariantMap>

#include <limits>

namespace pdvx {

namespace {

// Adds one pair of sizes to the stored totals in a single locked pass: read the dictionary, set an
// unusable file aside, add, write back. Entries other than the two totals travel through the
// dictionary unchanged. A total that is missing or of another type counts as 0, so the sum starts
// again from the size being added.
qint64 integerEntry(const QVariantMap& dictionary, const char* key) {
  const QVariant value = dictionary.value(QLatin1String(key));
  switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
      return value.toLongLong();
    default:
      return 0;  // missing, or not an integer
  }
}

qint64 saturatedSum(qint64 total, qint64 size) {
  qint64 sum = 0;
  // Overflow needs two numbers of the same sign, so the sign of size tells which limit was passed:
  // a total 5 below the maximum plus 10 gives the maximum.
  if (__builtin_add_overflow(total, size, &sum))
    return size > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
  return sum;
}

}  // namespace

StatisticsFile::StatisticsFile(QString path, LogSink log) : m_path(std::move(path)), m_log(std::move(log)) {}

StatisticsFile::Result StatisticsFile::add(qint64 originalSize, qint64 compressedSize) {
  // Without the preferences folder the application has never run: nothing to add to.
  if (!QFileInfo(QFileInfo(m_path).absolutePath()).isDir()) return {};

  // Held until add() returns, so it covers the read as well as the write. Otherwise two processes
  // that both read 100 and add 10 and 20 would leave 110 or 120, not 130.
  QLockFile lock(m_path + QStringLiteral(".lock"));
  if (!lock.tryLock(m_lockTimeoutMs)) {
    return {false, QStringLiteral("The statistics file %1 is locked by another process and was not updated.")
                       .arg(m_path)};
  }

  QVariantMap dictionary;
  // exists() follows links and is false for one whose target is gone; the second test makes such a
  // link count as an existing file.
  const bool existed = QFileInfo::exists(m_path) || QFileInfo(m_path).isSymLink();
  if (existed) {
    const platform::Result<QVariant> read = platform::PropertyList::readFile(m_path);
    if (read.ok && read.value.typeId() == QMetaType::QVariantMap) {
      dictionary = read.value.toMap();
    } else {
      // Keep what cannot be used instead of writing fresh totals over it.
      const QString reason = read.ok ? QStringLiteral("its top level is not a dictionary") : read.error;
      const QString asidePath =
          m_path + QStringLiteral(".corrupt-") +
          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
      // Giving up here leaves the unreadable file in place, unwritten.
      if (!QFile::rename(m_path, asidePath)) {
        return {false,
                QStringLiteral("The statistics file %1 cannot be read (%2) and could not be set aside.")
                    .arg(m_path, reason)};
      }
      if (m_log)
        m_log(QStringLiteral("WARNING: statistics file %1 could not be used (%2); moved to %3")
                  .arg(m_path, reason, asidePath));
    }
  }

  dictionary.insert(QLatin1String(originalTotalKey),
                    saturatedSum(integerEntry(dictionary, originalTotalKey), originalSize));
  dictionary.insert(QLatin1String(compressedTotalKey),
                    saturatedSum(integerEntry(dictionary, compressedTotalKey), compressedSize));

  QString error;
  if (!platform::PropertyList::writeFile(m_path, dictionary, &error)) {
    // A new file that cannot be written fails silently, like a missing folder.
    return {false, existed ? error : QString()};
  }
  return {true, {}};
}

}  // namespace pdvx
