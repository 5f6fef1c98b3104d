// Showing files in the desktop's file manager (org.freedesktop.FileManager1 on the session bus),
// or, where no file manager offers that, opening the folder that holds them.
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QUrl>

#include <functional>

namespace platform {

// Selects the files in a file manager window. done (optional) gets true when a file manager took
// the request, false when only the folder of the first file could be opened or not even that.
// Main thread; the answer comes on the main thread.
void revealInFileManager(const QList<QUrl>& files, QDBusConnection bus = QDBusConnection::sessionBus(),
                         std::function<void(bool shown)> done = {});

}  // namespace platform
