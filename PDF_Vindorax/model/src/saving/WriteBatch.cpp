#include "model/saving/WriteBatch.h"

#include "model/saving/SaveLocations.h"

#include <QDir>
#include <QFileInfo>

namespace model {

QString WriteBatch::reserve(const QString& wanted) {
  const QString clean = QDir::cleanPath(QFileInfo(wanted).absoluteFilePath());
  // A file that is there before the batch is replaced, as a single save would replace it.
  const QString destination = m_reserved.contains(clean) ? freeFileName(clean, m_reserved) : clean;
  if (!destination.isEmpty()) m_reserved.insert(destination);
  return destination;
}

void WriteBatch::completed(const QUrl& destination, bool success) {
  if (success) m_written << destination;
  if (m_pending <= 0) return;
  if (--m_pending == 0 && m_finished) m_finished(m_written);
}

}  // namespace model
