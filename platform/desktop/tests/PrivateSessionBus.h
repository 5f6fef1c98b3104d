// A D-Bus session bus of the test's own (a dbus-daemon it starts and stops), and fake
// notification and file manager services on it that record what they were asked.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace desktoptest {

// Starts "dbus-daemon --session" and connects to it; stops it when destroyed.
class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  bool isRunning() const { return m_connected; }
  QString address() const { return m_address; }
  // A new connection to the bus, under a name of its own.
  QDBusConnection connect(const QString& name);

 private:
  QProcess m_daemon;
  QString m_address;
  bool m_connected = false;
  QStringList m_connections;
};

struct ShownNotice {
  QString appName;
  QString icon;
  QString summary;
  QString body;
  QVariantMap hints;
};

// org.freedesktop.Notifications on a connection: records every Notify and CloseNotification.
class FakeNotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  // Registers the service on the connection; isRegistered() tells whether that worked.
  explicit FakeNotificationService(QDBusConnection connection);
  ~FakeNotificationService() override;
  bool isRegistered() const { return m_registered; }

  QList<ShownNotice> shown;
  QList<uint> closed;

 public Q_SLOTS:
  uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
  void CloseNotification(uint id);
  QStringList GetCapabilities();

 private:
  QDBusConnection m_connection;
  bool m_registered = false;
};

// org.freedesktop.FileManager1 on a connection: records every ShowItems call.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  explicit FakeFileManager(QDBusConnection connection);
  ~FakeFileManager() override;
  bool isRegistered() const { return m_registered; }

  QList<QStringList> shownItems;  // the URIs of each call

 public Q_SLOTS:
  void ShowItems(const QStringList& uris, const QString& startupId);
  void ShowFolders(const QStringList& uris, const QString& startupId);

 private:
  QDBusConnection m_connection;
  bool m_registered = false;
};

}  // namespace desktoptest
