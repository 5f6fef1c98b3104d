#include "PrivateSessionBus.h"

#include <QDBusConnectionInterface>

namespace desktoptest {

PrivateSessionBus::PrivateSessionBus() {
  m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address")});
  if (!m_daemon.waitForStarted(5000)) return;
  while (!m_daemon.canReadLine()) {
    if (!m_daemon.waitForReadyRead(5000)) return;
  }
  m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
  m_connected = !m_address.isEmpty();
}

PrivateSessionBus::~PrivateSessionBus() {
  for (const QString& name : m_connections) QDBusConnection::disconnectFromBus(name);
  m_daemon.terminate();
  if (!m_daemon.waitForFinished(3000)) m_daemon.kill();
  m_daemon.waitForFinished(3000);
}

QDBusConnection PrivateSessionBus::connect(const QString& name) {
  m_connections << name;
  return QDBusConnection::connectToBus(m_address, name);
}

FakeNotificationService::FakeNotificationService(QDBusConnection connection) : m_connection(connection) {
  m_registered = m_connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                             QDBusConnection::ExportAllSlots) &&
                 m_connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

FakeNotificationService::~FakeNotificationService() {
  m_connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
  m_connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

uint FakeNotificationService::Notify(const QString& appName, uint, const QString& icon,
                                     const QString& summary, const QString& body, const QStringList&,
                                     const QVariantMap& hints, int) {
  shown.append({appName, icon, summary, body, hints});
  return uint(shown.size());
}

void FakeNotificationService::CloseNotification(uint id) {
  closed.append(id);
}

QStringList FakeNotificationService::GetCapabilities() {
  return {QStringLiteral("body"), QStringLiteral("sound")};
}

FakeFileManager::FakeFileManager(QDBusConnection connection) : m_connection(connection) {
  m_registered = m_connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                             QDBusConnection::ExportAllSlots) &&
                 m_connection.registerService(QStringLiteral("org.freedesktop.FileManager1"));
}

FakeFileManager::~FakeFileManager() {
  m_connection.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
  m_connection.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

void FakeFileManager::ShowItems(const QStringList& uris, const QString&) {
  shownItems.append(uris);
}

void FakeFileManager::ShowFolders(const QStringList& uris, const QString&) {
  shownItems.append(uris);
}

}  // namespace desktoptest
