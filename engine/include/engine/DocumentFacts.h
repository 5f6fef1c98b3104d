// What opening a PDF file tells the document model: whether it opens, whether it is protected, its
// dates, and the figures the metadata inspector shows. Read with qpdf; safe on any thread.
#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace engine {

// The small stand-in of an opened document that the model caches: read once (at intake or after
// the working copy is made), never changed afterwards, shared between threads as a const object.
struct DocumentFacts {
  bool opened = false;    // the document could be read with the given password
  bool isLocked = false;  // it needs an open password that was not given
  // Permissions as a viewer applies them; all true for a document without restrictions, and
  // all true once the owner password was given.
  bool allowsCopying = true;
  bool allowsPrinting = true;
  bool allowsCommenting = true;
  int pageCount = 0;
  std::optional<QDateTime> creationDate;  // the information entries, when they hold a date
  std::optional<QDateTime> modificationDate;
  QString error;  // why the document could not be read; empty when it could
};

// Opens the file at path with password ("" for none) and reads its facts. Never throws; a file
// that is no readable PDF gives opened == false and the reason. Blocks: call it on a worker.
std::shared_ptr<const DocumentFacts> readDocumentFacts(const QString& path,
                                                       const QString& password = QString());

// The entries and counts of the metadata inspector.
struct DocumentInformation {
  bool opened = false;
  QString error;
  qint32 pageCount = 0;
  qint64 annotationCount = 0;  // annotations of all pages
  // The information entries as texts; "-" when an entry is absent or holds no text. Keywords
  // also accept a list of texts, joined with ", ".
  QString author = QStringLiteral("-");
  QString title = QStringLiteral("-");
  QString subject = QStringLiteral("-");
  QString keywords = QStringLiteral("-");
  QString creator = QStringLiteral("-");
  QString producer = QStringLiteral("-");
};

// Opens the file and reads the inspector's entries and counts. Blocks: call it on a worker.
DocumentInformation readDocumentInformation(const QString& path, const QString& password = QString());

// A PDF date text ("D:YYYYMMDDHHmmSS+HH'mm'", every part after the year optional, "Z" or no
// zone for UTC) as a date; none when it does not read as one.
std::optional<QDateTime> parsePdfDate(const QString& text);

}  // namespace engine
