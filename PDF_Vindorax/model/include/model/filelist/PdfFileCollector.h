// Expands the URLs of a drop, an open panel or an open request into the PDF files they name.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace model {

enum class Subfolders { skip, enter };

// For each URL in order: a local directory is walked (by being a directory, whatever its name,
// so a folder named "x.pdf" is walked and a folder "Reports.2024" too); its visible files whose
// extension is "pdf" in any case are taken in name order; hidden items are skipped, symbolic links
// to folders are not followed, and subfolders are entered only with Subfolders::enter. Any other
// local URL is taken when its extension is "pdf" in any case. Other URLs (not local files) are
// left out. A folder that cannot be read is logged with errorCode ("ERROR #re82ewd- " ...) and the
// walk goes on.
QList<QUrl> collectPdfFiles(const QList<QUrl>& urls, Subfolders subfolders, const QString& errorCode);

// True for a local URL that names a directory, or a file with the extension "pdf" in any case.
bool isPdfFileOrFolder(const QUrl& url);

}  // namespace model
