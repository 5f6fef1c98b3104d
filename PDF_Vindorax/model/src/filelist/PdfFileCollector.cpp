/*
 * Turns a mixed list of file and folder URLs into a flat list of PDF file URLs. Files are chosen
 * by their extension alone, in any letter case, and folders are walked in name order. Duplicates
 * are kept.
 */
#include "model/filelist/PdfFileCollector.h"

#include <platform/Log.h>

#include <QDir>
#include <QFileInfo>

namespace model {

namespace {

bool hasPdfExtension(const QString& path) {
  return QFileInfo(path).suffix().toLower() == QLatin1String("pdf");
}

void walkFolder(const QString& folder, Subfolders subfolders, const QString& errorCode, QList<QUrl>& out) {
  QDir dir(folder);
  // An unreadable folder is logged and contributes nothing; the walk goes on with the others.
  if (!dir.isReadable()) {
    platform::log(errorCode + QUrl::fromLocalFile(folder).toString() +
                  QStringLiteral(" - The folder could not be read."));
    return;
  }
  // No QDir::Hidden: hidden files and folders are skipped.
  const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                                  QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& entry : entries) {
    // Names with a leading dot are skipped explicitly because not every platform treats them as
    // hidden.
    if (entry.fileName().startsWith(QLatin1Char('.'))) continue;
    if (entry.isDir()) {
      // Linked folders are not entered: a link to a parent folder would make the recursion
      // endless.
      if (subfolders == Subfolders::enter && !entry.isSymLink())
        walkFolder(entry.filePath(), subfolders, errorCode, out);
      continue;
    }
    if (entry.isFile() && hasPdfExtension(entry.fileName()))
      out.append(QUrl::fromLocalFile(entry.filePath()));
  }
}

}  // namespace

bool isPdfFileOrFolder(const QUrl& url) {
  if (!url.isLocalFile()) return false;
  const QString path = url.toLocalFile();
  return QFileInfo(path).isDir() || hasPdfExtension(path);
}

QList<QUrl> collectPdfFiles(const QList<QUrl>& urls, Subfolders subfolders, const QString& errorCode) {
  QList<QUrl> files;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    const QString path = QDir::cleanPath(url.toLocalFile());
    // A folder given directly is walked even with Subfolders::skip, which only concerns the
    // folders inside it. A file given directly is not checked for existence.
    if (QFileInfo(path).isDir())
      walkFolder(path, subfolders, errorCode, files);
    else if (hasPdfExtension(path))
      files.append(QUrl::fromLocalFile(path));
  }
  return files;
}

}  // namespace model
