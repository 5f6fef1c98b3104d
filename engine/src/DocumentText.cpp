// Page text read with poppler-cpp.
#include "engine/DocumentText.h"

#include <poppler-document.h>
#include <poppler-page.h>

#include <QFile>

#include <memory>

namespace engine {

// Opens the PDF at path, reads its pages in order and joins their text with newlines. A page
// poppler cannot create adds an empty entry instead of failing the call. Only a document that does
// not load or stays locked is a failure.
platform::Result<QString> documentText(const QString& path, const QString& password) {
  const QByteArray encodedPassword = password.toUtf8();
  const std::string pw(encodedPassword.constData(), static_cast<size_t>(encodedPassword.size()));
  // The one password is tried as both owner and user password, so either kind opens the file.
  std::unique_ptr<poppler::document> document(
      poppler::document::load_from_file(QFile::encodeName(path).toStdString(), pw, pw));
  if (!document)
    return platform::Result<QString>::failure(QStringLiteral("The document could not be opened: ") + path);
  if (document->is_locked())
    return platform::Result<QString>::failure(QStringLiteral("The document is locked: ") + path);
  QStringList pages;
  bool anyText = false;
  for (int index = 0; index < document->pages(); ++index) {
    std::unique_ptr<poppler::page> page(document->create_page(index));
    QString text;
    if (page) {
      const poppler::byte_array utf8 =
          page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
      // The byte array has no terminating zero, so its size is passed along.
      text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    }
    anyText = anyText || !text.trimmed().isEmpty();
    pages << text;
  }
  // Three blank pages give an empty string here, not two newlines.
  if (!anyText) return platform::Result<QString>::success(QString());
  return platform::Result<QString>::success(pages.join(QLatin1Char('\n')));
}

}  // namespace engine
