// Private folders made with mkdir(2), so their mode is set as they appear.
#include "intents/RequestFolder.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace intents {

namespace {

// Makes one folder per request under m_root and a fresh folder inside it for each input. The
// request folder is created on the first makeInputFolder call and reused afterwards. Its path is
// shared state, so both public methods take the mutex. The random names keep requests apart, and
// also inputs with equal file names.
QString newUuid() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool makePrivateFolder(const QString& path, QString* error) {
  // Mode 0700 admits the owner alone. mkdir fails if the path exists, so an existing folder is
  // never taken over.
  if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0) return true;
  *error = QStringLiteral("The folder %1 could not be made: %2")
               .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
  return false;
}

}  // namespace

QString RequestFolder::makeInputFolder(QString* error) {
  QMutexLocker lock(&m_mutex);
  if (m_path.isEmpty()) {
    if (!QDir().mkpath(m_root)) {
      *error = QStringLiteral("The folder %1 could not be made.").arg(m_root);
      return {};
    }
    const QString path = QDir(m_root).filePath(newUuid());
    if (!makePrivateFolder(path, error)) return {};
    // Stored only after the folder exists, so a failed first call leaves the path empty and the
    // next call tries again.
    m_path = path;
  }
  const QString folder = QDir(m_path).filePath(newUuid());
  if (!makePrivateFolder(folder, error)) return {};
  return folder;
}

// Empty until makeInputFolder has made the request folder.
QString RequestFolder::path() const {
  QMutexLocker lock(&m_mutex);
  return m_path;
}

}  // namespace intents
