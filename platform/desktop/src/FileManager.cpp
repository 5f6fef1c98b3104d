/*
 * Asks the file manager over D-Bus to select the files, and falls back to opening the first file's
 * folder when there is no bus or the call fails.
 */
#include "platform/desktop/FileManager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

namespace platform {

namespace {

void openFolderOf(const QList<QUrl>& files, const std::function<void(bool)>& done) {
  bool opened = false;
  if (!files.isEmpty())
    opened =
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(files.first().toLocalFile()).absolutePath()));
  // done gets false even if the folder did open, since true is kept for a file manager that took
  // the request.
  if (done) done(false);
  Q_UNUSED(opened);
}

}  // namespace

void revealInFileManager(const QList<QUrl>& files, QDBusConnection bus, std::function<void(bool)> done) {
  if (files.isEmpty()) {
    if (done) done(false);
    return;
  }
  if (!bus.isConnected()) {
    openFolderOf(files, done);
    return;
  }
  QStringList uris;
  // The interface takes URIs, so a space in a file name has to travel as %20.
  for (const QUrl& file : files) uris << file.toString(QUrl::FullyEncoded);
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << uris << QString();
  // The watcher has no parent and deletes itself once finished; files and done are copied into the
  // handler because this function has returned by then.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, files, done] {
    watcher->deleteLater();
    if (watcher->isError()) {
      openFolderOf(files, done);
      return;
    }
    if (done) done(true);
  });
}

}  // namespace platform
