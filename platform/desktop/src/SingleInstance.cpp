/*
 * Passes file paths from a second start to the running instance over a local socket. The sender
 * writes one length-prefixed message and waits for a one-byte reply; the receiver collects the
 * message, replies, and then emits openRequested. A lock file, not the socket, decides which
 * process is the running instance, so listen takes the lock before it touches the socket.
 */
#include "platform/desktop/SingleInstance.h"

#include "platform/AppPaths.h"
#include "platform/Log.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>

namespace platform {

namespace {

// The reply of the running instance once it has read the paths.
constexpr char kAccepted = 'A';

// The frame is a 4-byte payload length and then the serialized list. An empty list still has a
// 4-byte element count, so its message is 8 bytes long.
QByteArray encode(const QStringList& paths) {
  QByteArray payload;
  QDataStream out(&payload, QIODevice::WriteOnly);
  out << paths;
  QByteArray message;
  QDataStream framed(&message, QIODevice::WriteOnly);
  framed << quint32(payload.size());
  return message + payload;
}

}  // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent),
      m_path(QDir(AppPaths::runtimeDir()).filePath(name + QStringLiteral(".socket"))),
      m_lock(m_path + QStringLiteral(".lock")) {
  // With 0 a lock does not go stale by age, so a long-running instance keeps it; only the lock of
  // a dead process can be taken over.
  m_lock.setStaleLockTime(0);
  m_server.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOver(const QStringList& paths) const {
  QStringList absolute;
  // Relative paths must be resolved here, as the running instance may have another current folder.
  for (const QString& path : paths) absolute << QFileInfo(path).absoluteFilePath();
  QLocalSocket socket;
  socket.connectToServer(m_path);
  if (!socket.waitForConnected(handOverTimeoutMs)) return false;
  socket.write(encode(absolute));
  if (!socket.waitForBytesWritten(handOverTimeoutMs)) return false;
  while (socket.bytesAvailable() < 1) {
    if (!socket.waitForReadyRead(handOverTimeoutMs)) return false;
  }
  char reply = 0;
  return socket.getChar(&reply) && reply == kAccepted;
}

bool SingleInstance::listen() {
  QDir().mkpath(QFileInfo(m_path).absolutePath());
  // The lock decides which start is the first; a lock of a process that is gone is taken over,
  // and so is the socket it left.
  if (!m_lock.isLocked() && !m_lock.tryLock(0)) return false;
  // Removing the socket is right only with the lock held; earlier, it would cut off a running
  // instance.
  QLocalServer::removeServer(m_path);
  if (m_server.listen(m_path)) return true;
  log(QStringLiteral("ERROR: #si1Lsn - The instance socket could not be made: ") + m_server.errorString());
  return false;
}

void SingleInstance::acceptConnection() {
  while (QLocalSocket* socket = m_server.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QPointer<QLocalSocket> guard(socket);
    connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
      if (!guard) return;
      // readyRead can come with part of a message. The length is only peeked at, so each call
      // starts again from the same bytes until the whole frame is there.
      if (guard->bytesAvailable() < qint64(sizeof(quint32))) return;
      QDataStream in(guard->peek(sizeof(quint32)));
      quint32 size = 0;
      in >> size;
      // Checked as soon as the length is known, so an oversized message is refused without waiting
      // for its content.
      if (size > maxMessageBytes) {
        log(QStringLiteral("WARNING: #si3Big - A hand-over that was too large was refused."));
        guard->abort();
        return;
      }
      if (guard->bytesAvailable() < qint64(sizeof(quint32) + size)) return;
      guard->read(sizeof(quint32));
      QDataStream payload(guard->read(size));
      QStringList paths;
      payload >> paths;
      if (payload.status() != QDataStream::Ok) {
        guard->abort();
        return;
      }
      // The reply goes out before the signal, so the second start need not wait while the slots
      // open files.
      guard->putChar(kAccepted);
      guard->flush();
      Q_EMIT openRequested(paths);
    });
  }
}

}  // namespace platform
