// Fixtures shared by the pdvx tests.
#include "TestFiles.h"

#include <PdfBuilder.h>
#include <TestEnvironment.h>
#include <platform/PropertyList.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <exception>
#include <string>

namespace pdvxtest {

bool writeTextPdf(const QString& path, int pages) {
  try {
    testsupport::PdfBuilder builder;
    for (int p = 0; p < pages; ++p) {
      // The ' operator moves down by the leading of 12 before it shows its string, so the 60 lines
      // of a page run from y = 748 (760 - 12) down to y = 40 (760 - 60 * 12).
      std::string content = "BT /F1 10 Tf 40 760 Td 12 TL\n";
      for (int line = 0; line < 60; ++line)
        content += "(Page " + std::to_string(p + 1) + " line " + std::to_string(line) +
                   ": the quick brown fox jumps over the lazy dog again and again) '\n";
      content += "ET\n";
      builder.addPage(content,
                      "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    testsupport::WriteOptions write;
    write.streams = testsupport::WriteOptions::Streams::Uncompressed;
    write.objectStreams = false;
    builder.save(QFile::encodeName(path).toStdString(), write);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool writePropertyList(const QString& path, const QVariant& value) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  return platform::PropertyList::writeFile(path, value);
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
  // The result of mkpath is not looked at: a folder that could not be made shows up as a failed
  // open below, and so as false.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

int pageCount(const QString& path) {
  // qpdf reports damaged or missing files by throwing, from opening as well as from walking the
  // page tree, so both steps stand inside the try.
  try {
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    return static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
  } catch (const std::exception&) {
    return -1;
  }
}

QString freshFolder(const QString& name) {
  // Eight hex digits of a new UUID keep two calls with the same name apart, so one test does not
  // find another's files.
  const QString path = testsupport::testHome() + QStringLiteral("/work/") + name + QLatin1Char('-') +
                       QUuid::createUuid().toString(QUuid::Id128).left(8);
  QDir().mkpath(path);
  return path;
}

CapturedRun runCommand(const QStringList& arguments, const QString& workingDirectory,
                       const QString& statisticsPath) {
  CapturedRun run;
  // The callbacks write into run by reference; it is declared before command and so outlives it.
  pdvx::Command command(
      arguments, workingDirectory, [&run](const QString& text) { run.out << text; },
      [&run](const QString& line) { run.log << line; });
  command.setStatisticsFilePath(statisticsPath);
  // Counting here lets a test check whether a run asked for the compressor at all. The engine
  // handed out is the shared one, so its state carries over from one run to the next.
  command.setCompressorProvider([&run]() -> engine::PDFCompressor& {
    ++run.compressorRequests;
    return engine::PDFCompressor::shared();
  });
  run.status = command.run();
  return run;
}

}  // namespace pdvxtest
