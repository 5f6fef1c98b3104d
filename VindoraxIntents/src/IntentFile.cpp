// File values of the intents.
#include "intents/IntentFile.h"

namespace intents {

// Builds file values, either around a URL or with a name alone, and derives the local path from
// the URL on request.
IntentFile IntentFile::fileWithFileURL(const QUrl& fileURL, const QString& filename,
                                       const QString& typeIdentifier) {
  IntentFile file;
  file.m_fileURL = fileURL;
  file.m_filename = filename;
  file.m_typeIdentifier = typeIdentifier;
  return file;
}

IntentFile IntentFile::withoutURL(const QString& filename) {
  IntentFile file;
  file.m_filename = filename;
  return file;
}

QString IntentFile::path() const {
  // A URL that is not a local file also gives an empty path, so having a fileURL does not by
  // itself mean having a path.
  return m_fileURL && m_fileURL->isLocalFile() ? m_fileURL->toLocalFile() : QString();
}

}  // namespace intents
