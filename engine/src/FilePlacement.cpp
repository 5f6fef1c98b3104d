// Free names beside a destination.
#include "FilePlacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace engine::placement {

// Tests whether a path is taken, finds an unused numbered name beside a destination, and removes
// files.
bool pathExists(const QString& path) {
  const QFileInfo info(path);
  // exists() follows links and is false for a dangling one, hence the second test.
  return info.exists() || info.isSymLink();
}

QString nextFreeName(const QString& destination) {
  const QFileInfo info(destination);
  const QDir folder = info.dir();
  QString base = info.fileName();
  const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
  // "a.b.pdf" leads to "a.b 2.pdf"; a name whose only dot comes first stays whole.
  if (dot > 0) base.truncate(dot);
  for (int n = 2; n < 1000000; ++n) {
    const QString candidate =
        folder.filePath(base + QLatin1Char(' ') + QString::number(n) + QStringLiteral(".pdf"));
    if (!pathExists(candidate)) return candidate;
  }
  return QString();
}

void discard(const QString& path) {
  if (!path.isEmpty()) QFile::remove(path);
}

}  // namespace engine::placement
