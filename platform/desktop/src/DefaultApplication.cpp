/*
 * Finds the shown name of a MIME type's default application in three steps: xdg-mime gives a
 * desktop file ID, the ID is turned into a file in the data folders, and that file is read for its
 * best matching name. The steps block, so they run together on a pool thread and only the result
 * goes to the main queue. A failure at any step becomes an empty name.
 */
#include "platform/desktop/DefaultApplication.h"

#include <platform/MainQueue.h>

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QThreadPool>

namespace platform {

namespace {

// A desktop that does not answer within this long has no default to offer.
constexpr int kQueryTimeoutMs = 5000;

// The desktop entry file of a desktop file ID: applications/<id>, or with the ID's dashes read as
// folders (kde4-okular.desktop in applications/kde4/okular.desktop).
QString desktopEntryFile(const QString& id) {
  QString relative = id;
  // Each round turns the leftmost remaining dash into a slash: a-b-c.desktop is tried as itself,
  // then as a/b-c.desktop, then as a/b/c.desktop. With no dash left the search ends empty.
  for (;;) {
    const QString path = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                QStringLiteral("applications/") + relative);
    if (!path.isEmpty()) return path;
    const qsizetype dash = relative.indexOf(QLatin1Char('-'));
    if (dash < 0) return QString();
    relative[dash] = QLatin1Char('/');
  }
}

QString lookUp(const QString& mimeType) {
  QProcess query;
  query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
  // waitForFinished is also false when xdg-mime could not be started. A query that is still
  // running is killed and waited for, so that it does not outlive this function's QProcess.
  if (!query.waitForFinished(kQueryTimeoutMs) || query.exitStatus() != QProcess::NormalExit ||
      query.exitCode() != 0) {
    query.kill();
    query.waitForFinished(kQueryTimeoutMs);
    return QString();
  }
  // The first ID of a list is the one used.
  const QString id =
      QString::fromUtf8(query.readAllStandardOutput()).split(QLatin1Char(';')).first().trimmed();
  // The slash test must come before the lookup, which makes slashes of its own from dashes; it
  // keeps the ID a plain file name.
  if (id.isEmpty() || id.contains(QLatin1Char('/')) || !id.endsWith(QStringLiteral(".desktop")))
    return QString();
  const QString file = desktopEntryFile(id);
  return file.isEmpty() ? QString() : desktopEntryName(file, QLocale::system().name());
}

}  // namespace

QString desktopEntryName(const QString& path, const QString& locale) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
  const QString language = locale.section(QLatin1Char('_'), 0, 0);
  QString plain, forLanguage, forLocale;
  bool inEntry = false;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      // Other groups, such as those for desktop actions, have Name keys too, so a new group header
      // switches reading on or off.
      inEntry = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inEntry) continue;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) continue;
    const QString key = line.left(equals).trimmed();
    const QString value = line.mid(equals + 1).trimmed();
    // The three candidates are kept apart because the file may list them in any order; for "de_DE"
    // they are Name, Name[de] and Name[de_DE].
    if (key == QLatin1String("Name"))
      plain = value;
    else if (!language.isEmpty() && key == QStringLiteral("Name[") + language + QLatin1Char(']'))
      forLanguage = value;
    else if (!locale.isEmpty() && key == QStringLiteral("Name[") + locale + QLatin1Char(']'))
      forLocale = value;
  }
  return !forLocale.isEmpty() ? forLocale : !forLanguage.isEmpty() ? forLanguage : plain;
}

void findDefaultApplicationName(const QString& mimeType, std::function<void(const QString&)> done) {
  QThreadPool::globalInstance()->start([mimeType, done = std::move(done)] {
    const QString name = lookUp(mimeType);
    // Nothing cancels a query, so whatever done refers to must still exist when the main thread
    // gets to it.
    MainQueue::async([done, name] { done(name); });
  });
}

}  // namespace platform
