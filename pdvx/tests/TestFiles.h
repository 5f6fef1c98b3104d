// Fixtures shared by the pdvx tests: PDFs built with qpdf, profile files, and a captured run.
#pragma once

#include "pdvx/Command.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace pdvxtest {

// Writes a PDF of `pages` pages of plain text, with uncompressed streams and no object streams,
// so that any rewrite with compression makes it smaller. Returns false on failure.
bool writeTextPdf(const QString& path, int pages = 2);

// Writes `value` as an XML property list (a profile file or a statistics file).
bool writePropertyList(const QString& path, const QVariant& value);

// Writes raw bytes, making the parent folder.
bool writeBytes(const QString& path, const QByteArray& bytes);

// The number of pages qpdf finds in the file; -1 when it cannot be read.
int pageCount(const QString& path);

// A fresh folder inside the test home; it stays until the run's home is removed.
QString freshFolder(const QString& name);

// The result of one in-process run.
struct CapturedRun {
  pdvx::ExitStatus status = pdvx::ExitStatus::Success;
  QStringList out;  // printed pieces, without their line breaks
  QStringList log;  // diagnostic lines
  int compressorRequests = 0;
  QString outText() const { return out.join(QLatin1Char('\n')); }
};

// Runs pdvx in process with the engine on the recording library.
CapturedRun runCommand(const QStringList& arguments, const QString& workingDirectory,
                       const QString& statisticsPath);

}  // namespace pdvxtest
