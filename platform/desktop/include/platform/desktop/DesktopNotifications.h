// Notices for the user through the desktop's notification service (org.freedesktop.Notifications
// on the session bus), with a sound from the sound theme.
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace platform {

struct DesktopNotice {
  QString appName;       // the application's name as the service shows it
  QString desktopEntry;  // the desktop entry's name without ".desktop", for the service's grouping
  QString iconName;      // a theme icon name
  QString title;
  QString body;
  QString soundName;  // a sound theme name ("complete"); empty for none
};

// Main thread. Every call is asynchronous; the answers come back on the main thread.
class DesktopNotifications : public QObject {
  Q_OBJECT
 public:
  static constexpr char serviceName[] = "org.freedesktop.Notifications";
  static constexpr char objectPath[] = "/org/freedesktop/Notifications";

  explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);
  ~DesktopNotifications() override;

  // Asks the service whether it is there (its capabilities); done gets an empty error when it
  // answered, else the reason. Nothing is changed either way.
  void checkAvailability(std::function<void(const QString& error)> done);

  // Shows the notice; done gets an empty error when the service took it.
  void show(const DesktopNotice& notice, std::function<void(const QString& error)> done);

  // Withdraws every notice this object showed that is still known to be shown.
  void closeAll();

 private:
  QDBusConnection m_bus;
  QList<uint> m_shown;
};

}  // namespace platform
