/*
 * Works out the names and folders of saved copies and tells temporary places from lasting ones. A
 * copy's path is the chosen folder plus the proposed name, and a name that is already used moves
 * on to a numbered one. The folder comes from the save settings, and an empty choice is left to
 * the start folder of the save panel. The functions keep no state and only look at the disk:
 * nothing is created or reserved here, so callers pass in the names they have already promised.
 */
#include "model/saving/SaveLocations.h"

#include <platform/AppPaths.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace model {

namespace {

// Numbered names stop here; a folder holding that many of one name gets no further one.
constexpr int kMostNumberedNames = 100000;

QString cleanAbsolute(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The slash added to the root keeps neighbours out: with root "/tmp", "/tmp/a.pdf" is inside but
// "/tmpfiles/a.pdf" is not. Empty paths must not match, because canonicalFilePath() gives one for
// a file that does not exist.
bool isInside(const QString& path, const QString& root) {
  if (root.isEmpty() || path.isEmpty()) return false;
  const QString folder = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
  return path == root || path.startsWith(folder);
}

// exists() follows links and is false for a link whose target is gone, so links are tested
// separately; their names are used all the same.
bool nameIsUsed(const QString& path, const QSet<QString>& taken) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink() || taken.contains(path);
}

}  // namespace

// The ending is added only together with the postfix: "Report" with " -compressed" gives "Report
// -compressed.pdf". In the other case fullTitle is returned unchanged and must carry its own
// ending.
QString proposedSaveName(const QString& title, const QString& fullTitle, const QString& postfix,
                         bool appendPostfix) {
  if (!postfix.isEmpty() && appendPostfix) return title + postfix + QStringLiteral(".pdf");
  return fullTitle;
}

QUrl saveDirectory(SaveDesternationType destination, const QUrl& lastSaveURL, const QUrl& original,
                   const QUrl& customSaveURL) {
  switch (destination) {
    case SaveDesternationType::lastSaveFolder:
      return lastSaveURL;
    case SaveDesternationType::originalFolder:
      return original;
    case SaveDesternationType::customFolder:
      return customSaveURL;
  }
  // Reached only by a value outside the enumeration; the empty URL then means that no folder is
  // chosen.
  return QUrl();
}

QUrl saveDirectory(const Settings& settings, const QUrl& original) {
  return saveDirectory(settings.SaveDesternation(), settings.LastSaveURL(), original,
                       settings.CustomSaveDesternationURL());
}

// An empty directory falls back to the documents folder, or to the home folder if the documents
// folder is not there.
QUrl panelStartFolder(const QUrl& directory) {
  if (!directory.isEmpty()) return directory;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QUrl::fromLocalFile(QFileInfo(documents).isDir() ? documents : QDir::homePath());
}

QString copyDestination(const QString& folder, const QString& originalPath, const QString& title,
                        const QString& postfix, bool appendPostfix) {
  const QString name = proposedSaveName(title, QFileInfo(originalPath).fileName(), postfix, appendPostfix);
  return QDir::cleanPath(QDir(folder).absoluteFilePath(name));
}

// Numbers start at 2 and go before the last suffix: a used "a.tar.gz" gives "a.tar 2.gz", then
// "a.tar 3.gz". An empty result means that every number up to 99999 is used, so callers must check
// for it.
QString freeFileName(const QString& path, const QSet<QString>& taken) {
  const QString wanted = cleanAbsolute(path);
  if (!nameIsUsed(wanted, taken)) return wanted;
  const QFileInfo info(wanted);
  const QString suffix = info.suffix();
  const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
  const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
  for (int n = 2; n < kMostNumberedNames; ++n) {
    const QString candidate = info.dir().filePath(base + QLatin1Char(' ') + QString::number(n) + extension);
    if (!nameIsUsed(candidate, taken)) return candidate;
  }
  return QString();
}

QStringList temporaryLocations() {
  QStringList roots{QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")};
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // An unset variable gives an empty text, which is not an absolute path and so adds no root.
  if (QDir::isAbsolutePath(runtime)) roots << runtime;
  // The working copies of every process of ours, and the results of the automation hosts.
  const QString own = platform::AppPaths::temporaryDir();
  // The parent of our own temporary folder is taken, so that the folders beside it count too.
  if (!own.isEmpty()) roots << QFileInfo(own).absolutePath();
  // Cleaning comes before the duplicates are removed, since "/tmp/" and "/tmp" are equal only once
  // cleaned.
  for (QString& root : roots) root = QDir::cleanPath(root);
  roots.removeDuplicates();
  return roots;
}

// Each root is compared twice, once with the paths as written and once with links resolved, so a
// link that leads into a temporary folder is also found. For a missing file the resolved path is
// empty and only the first comparison can match.
bool isTemporaryLocation(const QString& path, const QStringList& roots) {
  const QString clean = cleanAbsolute(path);
  const QString resolved = QFileInfo(clean).canonicalFilePath();
  // A home folder that itself lies in a temporary folder (guest sessions, test runs) still holds
  // the user's own files; only the temporary folders inside it count there.
  const QString home = QDir::cleanPath(QDir::homePath());
  const QString canonicalHome = QFileInfo(home).canonicalFilePath();
  // With home "/tmp/guest" and root "/tmp", "/tmp/a.pdf" is temporary but "/tmp/guest/a.pdf" is
  // not. For the root "/tmp/guest/tmp" the home is not inside the root, so files there do count.
  const auto holds = [](const QString& file, const QString& root, const QString& userHome) {
    return isInside(file, root) && !(isInside(userHome, root) && isInside(file, userHome));
  };
  for (const QString& root : roots) {
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (holds(clean, QDir::cleanPath(root), home) || holds(resolved, canonicalRoot, canonicalHome))
      return true;
  }
  return false;
}

}  // namespace model
