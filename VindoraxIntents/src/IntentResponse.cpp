// The JSON form of a response, as the host prints it.
#include "intents/IntentResponse.h"

#include <QJsonArray>

namespace intents {

// Builds the JSON object the host prints from the code, the file list, the failed files and the
// message. The code and its name are written unconditionally, and the other keys appear only when
// there is something to report. The file list is an optional, so a list that is set but empty
// still gives an empty "files" array, while an unset one gives no key.
QJsonObject IntentResponse::toJson() const {
  QJsonObject json{{QStringLiteral("code"), m_code}, {QStringLiteral("codeName"), responseCodeName(code())}};
  if (m_files) {
    QJsonArray files;
    for (const IntentFile& file : *m_files) {
      QJsonObject entry;
      if (file.fileURL()) {
        entry.insert(QStringLiteral("path"), file.path());
        // The encoded form percent-escapes the URL, so a space in "path" becomes %20 here.
        entry.insert(QStringLiteral("url"), QString::fromUtf8(file.fileURL()->toEncoded()));
      }
      if (!file.filename().isEmpty()) entry.insert(QStringLiteral("filename"), file.filename());
      if (!file.typeIdentifier().isEmpty())
        entry.insert(QStringLiteral("typeIdentifier"), file.typeIdentifier());
      // Appended even when the entry stayed empty, so that entry i keeps belonging to file i;
      // IntentsCommand::answer pairs them by index.
      files.append(entry);
    }
    json.insert(QStringLiteral("files"), files);
  }
  if (!m_failedFiles.isEmpty()) {
    QJsonArray failed;
    for (const FailedFile& file : m_failedFiles)
      failed.append(QJsonObject{{QStringLiteral("path"), file.path}, {QStringLiteral("error"), file.error}});
    json.insert(QStringLiteral("failedFiles"), failed);
  }
  if (!m_message.isEmpty()) json.insert(QStringLiteral("message"), m_message);
  return json;
}

}  // namespace intents
