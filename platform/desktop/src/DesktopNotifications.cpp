/*
 * Sends notices to the notification service over D-Bus without blocking. Each request that needs
 * an answer gets a watcher, which calls done when the reply arrives and then deletes itself. The
 * IDs from successful replies collect in m_shown, which closeAll uses to withdraw the notices. The
 * watchers are children of this object, so destroying it drops pending answers and their done is
 * not called.
 */
#include "platform/desktop/DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

namespace platform {

namespace {

// The service decides how long a notice stays.
constexpr int kServerDefaultTimeout = -1;

QDBusMessage call(const char* method) {
  // The service name is passed twice because the interface has the same name as the service.
  return QDBusMessage::createMethodCall(
      QLatin1String(DesktopNotifications::serviceName), QLatin1String(DesktopNotifications::objectPath),
      QLatin1String(DesktopNotifications::serviceName), QLatin1String(method));
}

}  // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::checkAvailability(std::function<void(const QString& error)> done) {
  if (!m_bus.isConnected()) {
    // Without a bus, done runs at once, before this function returns; callers must be ready for
    // both orders.
    done(QStringLiteral("There is no session bus."));
    return;
  }
  auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call("GetCapabilities")), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done = std::move(done)] {
    watcher->deleteLater();
    done(watcher->isError() ? watcher->error().message() : QString());
  });
}

void DesktopNotifications::show(const DesktopNotice& notice, std::function<void(const QString& error)> done) {
  if (!m_bus.isConnected()) {
    done(QStringLiteral("There is no session bus."));
    return;
  }
  QVariantMap hints;
  if (!notice.soundName.isEmpty()) hints.insert(QStringLiteral("sound-name"), notice.soundName);
  if (!notice.desktopEntry.isEmpty()) hints.insert(QStringLiteral("desktop-entry"), notice.desktopEntry);
  QDBusMessage message = call("Notify");
  // The order and types are fixed by the Notify signature. The uint 0 means that no earlier notice
  // is replaced, and the empty list that there are no action buttons.
  message << notice.appName << uint(0) << notice.iconName << notice.title << notice.body << QStringList()
          << hints << kServerDefaultTimeout;
  auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
  QPointer<DesktopNotifications> self(this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [self, watcher, done = std::move(done)] {
    watcher->deleteLater();
    QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) {
      done(reply.error().message());
      return;
    }
    // The ID is stored before done runs, so a closeAll called from done includes this notice.
    if (self) self->m_shown.append(reply.value());
    done(QString());
  });
}

void DesktopNotifications::closeAll() {
  for (uint id : std::as_const(m_shown)) {
    QDBusMessage message = call("CloseNotification");
    message << id;
    m_bus.asyncCall(message);
  }
  // Emptying the list keeps a second closeAll from sending the same IDs again.
  m_shown.clear();
}

}  // namespace platform
