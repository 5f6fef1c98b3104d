// One running application per user: a second start hands its files to the first one through a
// local socket in the runtime folder and ends.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

namespace platform {

// Main thread. The socket lives in AppPaths::runtimeDir() (private to the user) and accepts only
// the user's own connections; a message is a list of absolute paths, at most maxMessageBytes.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 maxMessageBytes = 4 * 1024 * 1024;
  static constexpr int handOverTimeoutMs = 3000;

  // name: a file name for the socket (the application's identifier).
  explicit SingleInstance(const QString& name, QObject* parent = nullptr);
  ~SingleInstance() override;

  QString socketPath() const { return m_path; }

  // Hands the paths (made absolute against the current folder) to a running instance. True when
  // one took them; false when none runs (or it did not answer in time).
  bool handOver(const QStringList& paths) const;

  // Starts accepting hand-overs, when no other instance holds the instance lock (beside the
  // socket); the lock and socket of an instance that is gone are taken over. False when another
  // instance runs (then call handOver) or the socket cannot be made.
  bool listen();

 Q_SIGNALS:
  // A second start handed over these paths (empty: it was started without files).
  void openRequested(const QStringList& paths);

 private:
  void acceptConnection();

  QString m_path;
  QLockFile m_lock;
  QLocalServer m_server;
};

}  // namespace platform
