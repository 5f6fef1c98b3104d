// Fixture PDFs described for the engine's tests (built by testsupport), and what the engine wrote
// read back.
#include "TestPdf.h"

#include <PdfBuilder.h>

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QFile>

#include <exception>
#include <memory>

namespace enginetest {

namespace {

// Builds small one-colour PDFs for tests, reads page and image facts back through qpdf, and
// provides file helpers and a thread-safe line store. Both readers pass an opened document to one
// shared routine, so a file and a byte array yield the same facts. Exceptions from qpdf stop at
// these functions and become false or default facts, so callers must check the result.
QPDFObjectHandle real(double value) {
  return QPDFObjectHandle::newReal(value, 4, true);
}

PdfFacts factsOf(QPDF& pdf) {
  PdfFacts facts;
  const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  facts.pageCount = static_cast<int>(pages.size());
  for (QPDFPageObjectHelper page : pages) {
    PdfPageFacts f;
    QPDFObjectHandle box = page.getObjectHandle().getKey("/MediaBox");
    // A page without its own four-number box keeps sizes of 0. Subtracting the corners handles
    // boxes that do not start at the origin: [10 20 622 812] gives 612 by 792.
    if (box.isArray() && box.getArrayNItems() == 4) {
      double v[4];
      for (int i = 0; i < 4; ++i) v[i] = box.getArrayItem(i).getNumericValue();
      f.mediaWidth = v[2] - v[0];
      f.mediaHeight = v[3] - v[1];
    }
    // Each image overwrites the same fields, so with several images the last one visited counts.
    for (const auto& [name, image] : page.getImages()) {
      QPDFObjectHandle dict = QPDFObjectHandle(image).getDict();
      f.imageWidth = static_cast<int>(dict.getKey("/Width").getIntValue());
      f.imageHeight = static_cast<int>(dict.getKey("/Height").getIntValue());
      QPDFObjectHandle filter = dict.getKey("/Filter");
      // A filter given as an array leaves imageFilter empty.
      if (filter.isName()) f.imageFilter = QString::fromStdString(filter.getName());
    }
    facts.pages.append(f);
  }
  return facts;
}

}  // namespace

bool writeFixturePdf(const QString& path, const QList<FixturePage>& pages, const FixtureOptions& options) {
  try {
    testsupport::PdfBuilder builder;
    for (const FixturePage& p : pages) {
      // Numbers carry at most four decimals without trailing zeros, so the default page gives "0 0
      // 612 792 re f" and the box [0 0 612 792].
      const std::string width = real(p.size.width()).unparse(), height = real(p.size.height()).unparse();
      const std::string content =
          std::string(p.rgb.constData()) + " rg\n0 0 " + width + " " + height + " re f\n";
      QPDFObjectHandle page = testsupport::addPage(builder.pdf(), content, QPDFObjectHandle::newDictionary(),
                                                   "[0 0 " + width + " " + height + "]");
      if (p.rotate != 0) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(p.rotate));
    }
    testsupport::WriteOptions write;
    write.userPassword = options.userPassword.toStdString();
    // The owner password differs from the user password, so opening with the latter does not give
    // owner access.
    if (!write.userPassword.empty()) write.ownerPassword = write.userPassword + "-owner";
    builder.save(QFile::encodeName(path).toStdString(), write);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

PdfFacts readPdfFacts(const QString& path) {
  try {
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    return factsOf(pdf);
  } catch (const std::exception&) {
    // The default facts have a pageCount of -1, which differs from the 0 of a readable document
    // without pages.
    return {};
  }
}

PdfFacts readPdfFacts(const QByteArray& bytes) {
  try {
    QPDF pdf;
    // qpdf reads from this buffer without copying it, so bytes must outlive pdf. The name only
    // labels qpdf's messages.
    pdf.processMemoryFile("memory", bytes.constData(), static_cast<size_t>(bytes.size()));
    return factsOf(pdf);
  } catch (const std::exception&) {
    return {};
  }
}

void CapturedLines::append(const QString& line) {
  QMutexLocker lock(&m_mutex);
  m_lines.append(line);
}

QStringList CapturedLines::lines() const {
  QMutexLocker lock(&m_mutex);
  // The copy is made while the lock is held, so callers can go through it while other threads
  // append.
  return m_lines;
}

void CapturedLines::clear() {
  QMutexLocker lock(&m_mutex);
  m_lines.clear();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  // An unopenable file gives the same empty result as an empty one.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

}  // namespace enginetest
