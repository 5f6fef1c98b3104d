// Test fixtures for the engine: small PDFs built with qpdf, facts read back from PDFs, captured
// output lines.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace enginetest {

struct FixturePage {
  QSizeF size{612, 792};     // points
  int rotate = 0;            // /Rotate of the page
  QByteArray rgb = "1 1 1";  // fill colour of the whole page, "r g b" in 0–1
};

struct FixtureOptions {
  QString userPassword;  // non-empty: the file is encrypted (AES-256) with it
};

// Writes a PDF with the given pages; returns false when qpdf failed.
bool writeFixturePdf(const QString& path, const QList<FixturePage>& pages,
                     const FixtureOptions& options = {});

// What a PDF holds, as qpdf reads it; pageCount is -1 when the file cannot be read.
struct PdfPageFacts {
  double mediaWidth = 0;
  double mediaHeight = 0;
  int imageWidth = 0;  // of the page's only image, 0 when there is none
  int imageHeight = 0;
  QString imageFilter;  // "/DCTDecode", "/FlateDecode"
};
struct PdfFacts {
  int pageCount = -1;
  QList<PdfPageFacts> pages;
};
PdfFacts readPdfFacts(const QString& path);
PdfFacts readPdfFacts(const QByteArray& pdf);

// Captures printed lines from any thread.
class CapturedLines {
 public:
  void append(const QString& line);
  QStringList lines() const;
  void clear();
  bool contains(const QString& line) const { return lines().contains(line); }

 private:
  mutable QMutex m_mutex;
  QStringList m_lines;
};

// Writes bytes to a file; false when that failed.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

}  // namespace enginetest
