/*
 * Decides what a list of opened URLs asks for. A single PDF file or folder sends the whole list to
 * the file list, even if profiles are in it; an empty list gives nothing.
 */
#include "model/application/OpenRequest.h"

#include "model/filelist/PdfFileCollector.h"
#include "model/profiles/ProfileFile.h"

#include <QFileInfo>

#include <algorithm>

namespace model {

OpenRequestKind classifyOpenRequest(const QList<QUrl>& urls) {
  if (std::any_of(urls.begin(), urls.end(), isPdfFileOrFolder)) return OpenRequestKind::addToFileList;
  // The suffix is lower-cased before the comparison, so the constant itself must be in lower case.
  const bool profiles = std::any_of(urls.begin(), urls.end(), [](const QUrl& url) {
    return url.isLocalFile() &&
           QFileInfo(url.toLocalFile()).suffix().toLower() == QLatin1String(profileFileExtension);
  });
  return profiles ? OpenRequestKind::importProfiles : OpenRequestKind::nothing;
}

}  // namespace model
