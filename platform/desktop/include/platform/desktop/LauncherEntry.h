// The badge of the application's launcher icon, through the launcher-entry signal that docks
// and task managers (KDE Plasma, Dash to Dock, Unity and others) listen to.
#pragma once

#include <QDBusConnection>
#include <QString>

namespace platform {

// A launcher badge carries a number only: a label of one to three dots shows as that count, and
// any other label (such as a release mark) or none hides the count. Main thread.
class LauncherEntry {
 public:
  // desktopEntry: the desktop file's name, e.g. "pdf-vindorax.desktop".
  explicit LauncherEntry(QString desktopEntry, QDBusConnection bus = QDBusConnection::sessionBus());

  // Sends the Update signal for the label; false when there is no bus to send it on.
  bool setBadgeLabel(const QString& label);

  // The count a label stands for; 0 hides the badge.
  static qint64 countForLabel(const QString& label);

 private:
  QString m_appUri;
  QDBusConnection m_bus;
};

}  // namespace platform
