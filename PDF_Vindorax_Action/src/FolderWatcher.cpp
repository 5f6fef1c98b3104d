// The watched folder's PDF files, compared by size, date and inode between two checks.
#include "action/FolderWatcher.h"

#include <platform/MainQueue.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace action {

// Reports PDF files that land in a folder once they have stopped changing. A change of the folder
// starts a scan, which notes new or altered files as pending; a delayed check scans again and
// hands over those that stayed the same. The signatures of handled files are kept, so a file
// counts as an arrival again only when it differs or has been away. Scans go on while paused, but
// nothing is handed over.
FolderWatcher::FolderWatcher(QString folder, QObject* parent) : QObject(parent), m_folder(std::move(folder)) {
  connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { scan(); });
}

bool FolderWatcher::start(QString* error) {
  if (!QFileInfo(m_folder).isDir() || !QFileInfo(m_folder).isReadable()) {
    *error = QStringLiteral("The folder %1 cannot be watched: it is not a readable folder.").arg(m_folder);
    return false;
  }
  // What is there already was not dropped in: only later arrivals are taken.
  for (const QString& path : candidates())
    if (const std::optional<Signature> signature = signatureOf(path)) m_handled.insert(path, *signature);
  if (!m_watcher.addPath(m_folder)) {
    *error = QStringLiteral("The folder %1 cannot be watched.").arg(m_folder);
    return false;
  }
  return true;
}

void FolderWatcher::noteOwnFiles(const QStringList& paths) {
  for (const QString& path : paths) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A result may have been noted as pending while the action was writing it; left there, it
    // would be handed over as an arrival after the pause. A path that no longer exists has no
    // signature and is not recorded.
    m_pending.remove(absolute);
    if (const std::optional<Signature> signature = signatureOf(absolute))
      m_handled.insert(absolute, *signature);
  }
}

void FolderWatcher::setPaused(bool paused) {
  m_paused = paused;
  if (!paused && !m_pending.isEmpty()) scheduleCheck();
}

std::optional<FolderWatcher::Signature> FolderWatcher::signatureOf(const QString& path) {
  struct stat info;
  // lstat does not follow links, so a symbolic link is no regular file here and gives no
  // signature.
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  Signature signature;
  signature.size = static_cast<qint64>(info.st_size);
  // Seconds and nanoseconds are joined to milliseconds: 10 s and 250000000 ns give 10250.
  signature.modified = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(info.st_mtim.tv_sec) * 1000 +
                                                      info.st_mtim.tv_nsec / 1000000);
  signature.inode = static_cast<quint64>(info.st_ino);
  return signature;
}

QStringList FolderWatcher::candidates() const {
  // Hidden files are left out: the engine and other programs stage their writes under such names.
  QStringList paths;
  const QFileInfoList entries = QDir(m_folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& entry : entries)
    if (entry.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0 && !entry.isSymLink())
      paths.append(entry.absoluteFilePath());
  return paths;
}

void FolderWatcher::scan() {
  const QStringList present = candidates();
  for (const QString& path : present) {
    const std::optional<Signature> signature = signatureOf(path);
    if (!signature) continue;
    const auto handled = m_handled.constFind(path);
    if (handled != m_handled.cend() && *handled == *signature) {
      m_pending.remove(path);
      continue;
    }
    // A changed signature starts the wait anew. A file that grew from 1000 to 5000 bytes loses its
    // mark, gets it back in the check that noticed the growth, and is taken at the following check
    // if it is still 5000 bytes.
    auto pending = m_pending.find(path);
    if (pending == m_pending.end())
      m_pending.insert(path, {*signature, false});
    else if (!(pending->signature == *signature))
      *pending = {*signature, false};
  }
  // A file that went away and comes back is a new arrival.
  for (auto it = m_handled.begin(); it != m_handled.end();)
    it = present.contains(it.key()) ? ++it : m_handled.erase(it);
  for (auto it = m_pending.begin(); it != m_pending.end();)
    it = present.contains(it.key()) ? ++it : m_pending.erase(it);
  if (!m_pending.isEmpty()) scheduleCheck();
}

void FolderWatcher::scheduleCheck() {
  // One timer serves all pending files, however many folder changes come in meanwhile.
  if (m_checkScheduled) return;
  m_checkScheduled = true;
  platform::MainQueue::after(
      stableSeconds, [this] { checkPending(); }, this);
}

void FolderWatcher::checkPending() {
  // Cleared before the scan, which may schedule the next check itself; the call further down then
  // does nothing.
  m_checkScheduled = false;
  scan();
  QStringList taken;
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    // An empty file is being made: it waits for its content.
    if (it->seenAtLastCheck && !m_paused && it->signature.size > 0) {
      taken.append(it.key());
      m_handled.insert(it.key(), it->signature);
      it = m_pending.erase(it);
    } else {
      it->seenAtLastCheck = true;
      ++it;
    }
  }
  taken.sort();
  if (!m_pending.isEmpty()) scheduleCheck();
  // Emitted last, when both maps are settled, because a receiver may call setPaused() from within
  // the signal.
  if (!taken.isEmpty()) Q_EMIT filesArrived(taken);
}

}  // namespace action
