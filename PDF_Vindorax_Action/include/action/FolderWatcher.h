// Tells which PDF files have landed in a folder: new ones (those there when watching begins, and
// those the action wrote itself, are not taken), each once its size and date have stayed the same
// between two looks, and again only when it changes afterwards.
#pragma once

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <optional>

namespace action {

class FolderWatcher : public QObject {
  Q_OBJECT
 public:
  // How long a file's size and date must stay the same before it is taken (seconds, on the
  // MainQueue clock).
  static constexpr double stableSeconds = 2.0;

  explicit FolderWatcher(QString folder, QObject* parent = nullptr);

  // Notes what is there and starts watching; false with error when the folder cannot be read.
  bool start(QString* error);

  // Files the action wrote or replaced: as they are now, they are not taken.
  void noteOwnFiles(const QStringList& paths);

  // While paused, changes are noted but nothing is taken (the action is writing into the folder).
  void setPaused(bool paused);

  // Looks at the folder now (the file system watcher calls it): new and changed PDF files wait
  // for the next check, stableSeconds later, which takes those that stayed the same.
  void scan();

 Q_SIGNALS:
  // PDF files that arrived and stopped changing, in name order.
  void filesArrived(const QStringList& paths);

 private:
  struct Signature {
    qint64 size = -1;
    QDateTime modified;
    quint64 inode = 0;
    bool operator==(const Signature& other) const = default;
  };
  struct Pending {
    Signature signature;
    bool seenAtLastCheck = false;  // the signature was already there at the previous check
  };
  static std::optional<Signature> signatureOf(const QString& path);
  QStringList candidates() const;
  void scheduleCheck();
  void checkPending();

  QString m_folder;
  QFileSystemWatcher m_watcher;
  QHash<QString, Signature> m_handled;  // taken, already there, or written by the action
  QHash<QString, Pending> m_pending;
  bool m_checkScheduled = false;
  bool m_paused = false;
};

}  // namespace action
