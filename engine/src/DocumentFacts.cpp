// Document facts and the inspector's entries, read with qpdf.
#include "engine/DocumentFacts.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QFile>
#include <QStringList>
#include <QTimeZone>

#include <exception>

namespace engine {

namespace {

// Reads a PDF with qpdf into either a short set of facts or the entries an inspector shows. Both
// readers open the file through openDocument, which turns exceptions into an error text, then look
// into the trailer's information dictionary and fall back where an entry is absent or has another
// type. Later exceptions are caught as well, so a damaged document still yields what was read
// before the failure. The dates among the facts go through parsePdfDate, which gives nothing for
// an impossible date.
struct Opened {
  std::unique_ptr<QPDF> pdf;
  bool isLocked = false;
  QString error;
};

Opened openDocument(const QString& path, const QString& password) {
  Opened result;
  auto pdf = std::make_unique<QPDF>();
  // qpdf writes its warnings to the error stream unless told not to.
  pdf->setSuppressWarnings(true);
  try {
    const QByteArray encodedPath = QFile::encodeName(path);
    const QByteArray encodedPassword = password.toUtf8();
    pdf->processFile(encodedPath.constData(), encodedPassword.constData());
    // Moved only after processFile has returned, so a non-null pdf means the document opened; the
    // callers test nothing else.
    result.pdf = std::move(pdf);
  } catch (const QPDFExc& e) {
    // QPDFExc derives from std::exception, so its handler must come first; only it carries the
    // code that tells a password problem from a damaged file.
    result.isLocked = e.getErrorCode() == qpdf_e_password;
    result.error = QString::fromStdString(e.getMessageDetail());
  } catch (const std::exception& e) {
    result.error = QString::fromUtf8(e.what());
  }
  if (!result.pdf && result.error.isEmpty()) result.error = QStringLiteral("The document could not be read.");
  return result;
}

QPDFObjectHandle infoDictionary(QPDF& pdf) {
  // A missing or malformed entry becomes a null object, which the readers of single entries reject
  // with their own dictionary test.
  QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
  return info.isDictionary() ? info : QPDFObjectHandle::newNull();
}

std::optional<QString> textEntry(QPDFObjectHandle info, const char* key) {
  if (!info.isDictionary()) return std::nullopt;
  QPDFObjectHandle value = info.getKey(key);
  if (!value.isString()) return std::nullopt;
  return QString::fromStdString(value.getUTF8Value());
}

// A viewer presents a keywords text as a list holding that text; a list of texts is joined.
QString keywordsEntry(QPDFObjectHandle info) {
  if (!info.isDictionary()) return QStringLiteral("-");
  QPDFObjectHandle value = info.getKey("/Keywords");
  if (value.isString()) return QString::fromStdString(value.getUTF8Value());
  if (!value.isArray()) return QStringLiteral("-");
  QStringList parts;
  for (QPDFObjectHandle item : value.aitems()) {
    // One item that is not text discards the whole list. Two texts a and b give "a, b", while an
    // empty array gives an empty text, not a dash.
    if (!item.isString()) return QStringLiteral("-");
    parts.append(QString::fromStdString(item.getUTF8Value()));
  }
  return parts.join(QStringLiteral(", "));
}

// A page tree that cannot be read counts as 0 pages and sets no error, so the caller still goes on
// to the dates.
int readPageCount(QPDF& pdf) {
  try {
    return static_cast<int>(pdf.getAllPages().size());
  } catch (const std::exception&) {
    return 0;
  }
}

// Moves at and writes value only on success; on failure the caller's default and position stay as
// they were.
bool readTwoDigits(const QString& text, qsizetype& at, int& value) {
  if (at + 2 > text.size() || !text[at].isDigit() || !text[at + 1].isDigit()) return false;
  value = text.mid(at, 2).toInt();
  at += 2;
  return true;
}

}  // namespace

std::shared_ptr<const DocumentFacts> readDocumentFacts(const QString& path, const QString& password) {
  auto facts = std::make_shared<DocumentFacts>();
  Opened document = openDocument(path, password);
  if (!document.pdf) {
    facts->isLocked = document.isLocked;
    facts->error = document.error;
    return facts;
  }
  QPDF& pdf = *document.pdf;
  try {
    facts->opened = true;
    // Permissions are read only for an encrypted document that was not opened with its owner
    // password; otherwise the defaults of DocumentFacts stand.
    if (pdf.isEncrypted() && !pdf.ownerPasswordMatched()) {
      facts->allowsCopying = pdf.allowExtractAll();
      facts->allowsPrinting = pdf.allowPrintLowRes();
      facts->allowsCommenting = pdf.allowModifyAnnotation();
    }
    facts->pageCount = readPageCount(pdf);
    const QPDFObjectHandle info = infoDictionary(pdf);
    if (const auto created = textEntry(info, "/CreationDate")) facts->creationDate = parsePdfDate(*created);
    if (const auto modified = textEntry(info, "/ModDate")) facts->modificationDate = parsePdfDate(*modified);
  } catch (const std::exception& e) {
    // opened stays true here, so a result can carry both an error and the facts read before it.
    facts->error = QString::fromUtf8(e.what());
  }
  return facts;
}

DocumentInformation readDocumentInformation(const QString& path, const QString& password) {
  DocumentInformation information;
  Opened document = openDocument(path, password);
  if (!document.pdf) {
    information.error = document.error;
    return information;
  }
  QPDF& pdf = *document.pdf;
  try {
    information.opened = true;
    const QPDFObjectHandle info = infoDictionary(pdf);
    // The dash stands for an entry that is absent or not text; an entry that is present but empty
    // stays empty.
    const auto text = [&info](const char* key) { return textEntry(info, key).value_or(QStringLiteral("-")); };
    information.author = text("/Author");
    information.title = text("/Title");
    information.subject = text("/Subject");
    information.creator = text("/Creator");
    information.producer = text("/Producer");
    information.keywords = keywordsEntry(info);

    // The inner catch keeps a broken page tree from reaching the outer one: the entries above
    // stay, and the page and annotation counts are 0 without an error.
    std::vector<QPDFObjectHandle> pages;
    try {
      pages = pdf.getAllPages();
    } catch (const std::exception&) {
      pages.clear();
    }
    // Clamped while still a size_t, so the narrowing cast cannot overflow.
    information.pageCount = static_cast<qint32>(std::min<size_t>(pages.size(), INT32_MAX));
    for (QPDFObjectHandle& page : pages) {
      // A page whose annotations cannot be read adds nothing.
      try {
        QPDFObjectHandle annotations = page.getKey("/Annots");
        if (annotations.isArray()) information.annotationCount += annotations.getArrayNItems();
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception& e) {
    information.error = QString::fromUtf8(e.what());
  }
  return information;
}

// For D:20200229143005+05'30' the prefix goes, the year is 2020, five pairs give 02, 29, 14, 30
// and 05, and the offset is 5 * 3600 + 30 * 60 = 19800 seconds.
std::optional<QDateTime> parsePdfDate(const QString& input) {
  QString text = input.trimmed();
  if (text.startsWith(QLatin1String("D:"))) text = text.mid(2);
  if (text.size() < 4) return std::nullopt;
  for (int i = 0; i < 4; ++i)
    if (!text[i].isDigit()) return std::nullopt;
  const int year = text.left(4).toInt();
  qsizetype at = 4;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0;
  // Stops at the first missing pair and leaves the rest at their defaults, so 202007 means 1 July
  // 2020 at midnight.
  for (int* part : {&month, &day, &hour, &minute, &second}) {
    if (!readTwoDigits(text, at, *part)) break;
  }
  int offsetSeconds = 0;
  // Without a plus or minus sign at this position, as with Z or no zone at all, the offset stays 0
  // and the time is taken as UTC.
  if (at < text.size()) {
    const QChar sign = text[at];
    if (sign == QLatin1Char('+') || sign == QLatin1Char('-')) {
      ++at;
      int zoneHours = 0, zoneMinutes = 0;
      if (readTwoDigits(text, at, zoneHours)) {
        // The apostrophe is optional, so +05'30 and +0530 give the same offset; missing minutes
        // count as 0.
        if (at < text.size() && text[at] == QLatin1Char('\'')) ++at;
        readTwoDigits(text, at, zoneMinutes);
      }
      offsetSeconds = (zoneHours * 3600 + zoneMinutes * 60) * (sign == QLatin1Char('-') ? -1 : 1);
    }
  }
  const QDate date(year, month, day);
  const QTime time(hour, minute, second);
  // The pairs were only checked for being digits; this refuses values such as month 13, 30
  // February or hour 24.
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  const QDateTime result(date, time, QTimeZone(offsetSeconds));
  // An offset outside the range QTimeZone accepts, such as +99, makes the result invalid and is
  // refused here.
  if (!result.isValid()) return std::nullopt;
  return result;
}

}  // namespace engine
