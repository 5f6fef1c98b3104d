// Several writes started by one command (copies of several results, several restores) that end
// together: the after-save action runs once, for the files that were written.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>

namespace model {

// Main thread. Shared by the completions of its writes (hold it in a std::shared_ptr).
class WriteBatch {
 public:
  using Finished = std::function<void(const QList<QUrl>& written)>;
  explicit WriteBatch(Finished finished) : m_finished(std::move(finished)) {}

  // The destination of one more write: wanted, or a free numbered name beside it when an earlier
  // write of this batch goes there already, so that one file of the batch never replaces another.
  // Empty when no name is free.
  QString reserve(const QString& wanted);
  // One more write handed to the writer.
  void started() { ++m_pending; }
  // A write ended. After the last one, finished gets the destinations written, in the order
  // their writes ended; also when the last write failed. A batch that started nothing never
  // finishes.
  void completed(const QUrl& destination, bool success);

  int pending() const { return m_pending; }
  QList<QUrl> written() const { return m_written; }

 private:
  Finished m_finished;
  QSet<QString> m_reserved;
  QList<QUrl> m_written;
  int m_pending = 0;
};

}  // namespace model
