/*
 * Gives working copies readable file names for an export, as links in a temporary folder that
 * lives as long as the object. If that folder cannot be created, add() returns an empty string
 * each time.
 */
#include "model/saving/ExportInputs.h"

#include <platform/AppPaths.h>
#include <platform/Log.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace model {

ExportInputs::ExportInputs() : m_folder(platform::AppPaths::newTemporaryPath(QStringLiteral("-export"))) {
  if (!m_folder.isEmpty() && !QDir().mkpath(m_folder)) m_folder.clear();
}

ExportInputs::~ExportInputs() {
  if (!m_folder.isEmpty()) QDir(m_folder).removeRecursively();
}

QString ExportInputs::add(const QString& workingCopy, const QString& title) {
  if (m_folder.isEmpty() || title.isEmpty()) return QString();
  // One folder per document, so that two originals with one title keep both.
  const QString folder = QDir(m_folder).filePath(QString::number(++m_count));
  if (!QDir().mkpath(folder)) return QString();
  // A slash would split the name into folders, so the title "a/b" becomes "a_b.pdf".
  const QString name = QDir(folder).filePath(QString(title).replace(QLatin1Char('/'), QLatin1Char('_')) +
                                             QStringLiteral(".pdf"));
  // A hard link needs both names on one file system; otherwise a symbolic link serves, which
  // depends on the working copy staying in place.
  if (::link(QFile::encodeName(workingCopy).constData(), QFile::encodeName(name).constData()) == 0)
    return name;
  if (QFile::link(workingCopy, name)) return name;
  platform::log(QStringLiteral("WARNING: #xpLnk4 - The working copy ") + workingCopy +
                QStringLiteral(" could not be given the name ") + name);
  return QString();
}

}  // namespace model
