// A file handed to an intent or returned by one: an optional file URL with the name and type the
// caller shows it under.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace intents {

class IntentFile {
 public:
  IntentFile() = default;
  // fileWithFileURL:filename:typeIdentifier:. An empty filename or type means none.
  static IntentFile fileWithFileURL(const QUrl& fileURL, const QString& filename = QString(),
                                    const QString& typeIdentifier = QString());
  // A file given as data only, without a URL (only its name is known).
  static IntentFile withoutURL(const QString& filename);

  std::optional<QUrl> fileURL() const { return m_fileURL; }
  // The local path of fileURL; empty without one.
  QString path() const;
  QString filename() const { return m_filename; }
  QString typeIdentifier() const { return m_typeIdentifier; }

  bool operator==(const IntentFile& other) const = default;

 private:
  std::optional<QUrl> m_fileURL;
  QString m_filename;
  QString m_typeIdentifier;
};

}  // namespace intents
