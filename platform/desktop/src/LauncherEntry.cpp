/*
 * Turns a text label into a count and broadcasts it as a D-Bus signal, which docks match to the
 * application by its URI.
 */
#include "platform/desktop/LauncherEntry.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace platform {

namespace {
constexpr char kPath[] = "/org/vindorax/LauncherEntry";
constexpr char kInterface[] = "com.canonical.Unity.LauncherEntry";
constexpr int kMostDots = 3;
}  // namespace

LauncherEntry::LauncherEntry(QString desktopEntry, QDBusConnection bus)
    : m_appUri(QStringLiteral("application://") + desktopEntry), m_bus(std::move(bus)) {}

qint64 LauncherEntry::countForLabel(const QString& label) {
  // ".." gives 2, while "...." is too long and "v2" has other characters, so both give 0.
  if (label.isEmpty() || label.size() > kMostDots) return 0;
  for (QChar c : label)
    if (c != QLatin1Char('.')) return 0;
  return label.size();
}

bool LauncherEntry::setBadgeLabel(const QString& label) {
  if (!m_bus.isConnected()) return false;
  const qint64 count = countForLabel(label);
  QVariantMap properties;
  properties.insert(QStringLiteral("count"), count);
  properties.insert(QStringLiteral("count-visible"), count > 0);
  QDBusMessage signal =
      QDBusMessage::createSignal(QLatin1String(kPath), QLatin1String(kInterface), QStringLiteral("Update"));
  signal << m_appUri << properties;
  // A signal has no reply: true means that it was queued for sending, not that a dock showed it.
  return m_bus.send(signal);
}

}  // namespace platform
