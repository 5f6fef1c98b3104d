// Locked, atomic read-modify-write of the statistics totals, and their plain read.
#include "platform/StatisticsFile.h"

#include "platform/AppPaths.h"
#include "platform/FileOperations.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QVariantMap>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform {

namespace {

// Keeps two running size totals in a property list and adds to them under a lock. An addition
// makes sure of the folder, takes the lock, reads the file afresh, sums and writes, so processes
// adding through this code at the same time do not lose each other's amounts. A file that is there
// but unusable is moved aside before new totals are written. Plain reads take no lock and share
// one reader, which tells a missing file, an unusable one and a dictionary apart.
bool isIntegerEntry(const QVariantMap& dictionary, const char* key) {
  switch (dictionary.value(QLatin1String(key)).typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
      return true;
    default:
      return false;
  }
}

qint64 integerEntry(const QVariantMap& dictionary, const char* key) {
  // Missing, or not an integer: 0.
  return isIntegerEntry(dictionary, key) ? dictionary.value(QLatin1String(key)).toLongLong() : 0;
}

bool existsAt(const QString& path) {
  // exists() follows links, so a dangling one would look like no file; the second test counts it
  // as present, and add() then tries to read it instead of treating the path as free.
  return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

}  // namespace

qint64 saturatedSum(qint64 a, qint64 b) {
  qint64 sum = 0;
  // Overflow needs two operands of the same sign, so the sign of b alone picks the limit: the
  // maximum plus 1 stays the maximum, the minimum plus -1 the minimum.
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
  return sum;
}

qint64 StatisticsFile::byteCount(double size) {
  // NaN, both infinities, zero and negatives count as 0; other sizes lose their fraction, so
  // 1536.7 gives 1536.
  if (!std::isfinite(size) || size <= 0) return 0;
  // The qint64 maximum, 2^63 - 1, has no exact double and becomes 2^63 here. With >= every value
  // that reaches the cast below fits; casting 2^63 itself would be undefined.
  if (size >= static_cast<double>(std::numeric_limits<qint64>::max()))
    return std::numeric_limits<qint64>::max();
  return static_cast<qint64>(size);
}

QString StatisticsFile::pathOf(Store store) {
  switch (store) {
    case Store::CommandLineTool:
      return AppPaths::preferencesFile(QStringLiteral("clt.plist"));
    case Store::WorkflowAction:
      return AppPaths::preferencesFile(QStringLiteral("aa.plist"));
    case Store::GroupSuite:
      return AppPaths::groupDefaultsFile();
  }
  return QString();
}

StatisticsFile::StatisticsFile(Store store, LogSink log)
    : StatisticsFile(pathOf(store), std::move(log),
                     store == Store::CommandLineTool ? MissingFolder::RecordNothing : MissingFolder::Make) {}

StatisticsFile::StatisticsFile(QString path, LogSink log, MissingFolder missingFolder)
    : m_path(std::move(path)), m_log(std::move(log)), m_missingFolder(missingFolder) {}

StatisticsFile::Content StatisticsFile::readContent() const {
  Content content;
  if (!existsAt(m_path)) return content;
  const Result<QVariant> read = PropertyList::readFile(m_path);
  if (!read || read.value.typeId() != QMetaType::QVariantMap) {
    content.kind = Content::Kind::unusable;
    content.reason = read ? QStringLiteral("its top level is not a dictionary") : read.error;
    return content;
  }
  content.kind = Content::Kind::dictionary;
  const QVariantMap dictionary = read.value.toMap();
  // An entry that is missing or of another type leaves its optional empty, which read() turns into
  // 0 and readComplete() into no result at all.
  if (isIntegerEntry(dictionary, originalTotalKey))
    content.originalSize = integerEntry(dictionary, originalTotalKey);
  if (isIntegerEntry(dictionary, compressedTotalKey))
    content.compressedSize = integerEntry(dictionary, compressedTotalKey);
  return content;
}

StatisticsTotals StatisticsFile::read() const {
  const Content content = readContent();
  return {content.originalSize.value_or(0), content.compressedSize.value_or(0)};
}

std::optional<StatisticsTotals> StatisticsFile::readComplete() const {
  const Content content = readContent();
  if (!content.originalSize || !content.compressedSize) return std::nullopt;
  return StatisticsTotals{*content.originalSize, *content.compressedSize};
}

Result<> StatisticsFile::add(qint64 originalSize, qint64 compressedSize) {
  const QString folder = QFileInfo(m_path).absolutePath();
  if (!QFileInfo(folder).isDir()) {
    // Without the preferences folder the application has never run: nothing to add to.
    if (m_missingFolder == MissingFolder::RecordNothing || !QDir().mkpath(folder))
      return Result<>::failure(QString());
  }

  // The lock is a file of its own beside the data, since the data file may be moved away while the
  // lock is held. The destructor releases it on every return below.
  QLockFile lock(m_path + QStringLiteral(".lock"));
  if (!lock.tryLock(m_lockTimeoutMs)) {
    if (lock.error() == QLockFile::LockFailedError)
      return Result<>::failure(
          QStringLiteral("The statistics file %1 is locked by another process and was not updated.")
              .arg(m_path));
    // The lock file itself could not be made or written (a full disk, no permission); QLockFile
    // keeps no reason, but errno still holds the system's.
    const int reason = errno;
    return Result<>::failure(
        QStringLiteral("The statistics file %1 could not be locked (%2) and was not updated.")
            .arg(m_path, reason ? QString::fromLocal8Bit(std::strerror(reason))
                                : QStringLiteral("the lock file could not be made")));
  }

  QVariantMap dictionary;
  // Taken before any move aside, so it stays true for an unusable file, and a failed write is then
  // still reported with its error.
  const bool existed = existsAt(m_path);
  if (existed) {
    const Result<QVariant> read = PropertyList::readFile(m_path);
    if (read && read.value.typeId() == QMetaType::QVariantMap) {
      dictionary = read.value.toMap();
    } else {
      // Keep what cannot be used instead of writing fresh totals over it.
      const QString reason = read ? QStringLiteral("its top level is not a dictionary") : read.error;
      const Result<QString> aside = moveAside(m_path);
      if (!aside) {
        return Result<>::failure(
            QStringLiteral("The statistics file %1 cannot be read (%2) and could not be set aside.")
                .arg(m_path, reason));
      }
      if (m_log)
        m_log(QStringLiteral("WARNING: statistics file %1 could not be used (%2); moved to %3")
                  .arg(m_path, reason, aside.value));
    }
  }

  // Other entries of the dictionary are handed back as read. A stored 1000 plus 250 becomes 1250;
  // a missing or non-integer entry counts as 0, so the new amount takes its place.
  dictionary.insert(QLatin1String(originalTotalKey),
                    saturatedSum(integerEntry(dictionary, originalTotalKey), originalSize));
  dictionary.insert(QLatin1String(compressedTotalKey),
                    saturatedSum(integerEntry(dictionary, compressedTotalKey), compressedSize));

  QString error;
  if (!PropertyList::writeFile(m_path, dictionary, &error)) {
    // A new file that cannot be written fails silently, like a missing folder.
    return Result<>::failure(existed ? error : QString());
  }
  return Result<>::success();
}

}  // namespace platform
