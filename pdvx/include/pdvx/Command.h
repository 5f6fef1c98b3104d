// One run of the pdvx command line: arguments in, messages to a sink, an exit status out.
#pragma once

#include "pdvx/ExitStatus.h"

#include <engine/PDFCompressor.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pdvx {

// Reads the arguments, finds the input files or folders, the output location, the profile file
// and the flags, hands the batch to the engine and adds the sizes of written results to the
// statistics file. Messages go to the output sink, one piece per call (the sink adds the line
// break); diagnostic lines go to the log sink. Main thread; the engine runs synchronously on it.
class Command {
 public:
  using Sink = std::function<void(const QString& text)>;
  using CompressorProvider = std::function<engine::PDFCompressor&()>;

  // arguments: the process arguments without the program path. workingDirectory: where relative
  // input, output-file and profile paths are resolved (the shell's PWD); empty means the
  // process's current directory.
  Command(QStringList arguments, QString workingDirectory, Sink out, Sink log);

  // The statistics property list; the command-line tool's ("clt.plist") unless set.
  void setStatisticsFilePath(const QString& path) { m_statisticsPath = path; }
  // The engine to use; PDFCompressor::shared() unless set. Called only once arguments are valid.
  void setCompressorProvider(CompressorProvider provider) { m_compressorProvider = std::move(provider); }

  ExitStatus run();

  // The text printed for "--help" (one piece; printing adds the final line break).
  static QString helpText();

 private:
  bool argumentsContain(const QString& option) const;
  QString resolved(const QString& path) const;
  ExitStatus collectInputPaths();
  QStringList pdfFilesInFolders(const QStringList& folders);
  void collectPdfFiles(const QString& folder, bool subfolders, QStringList* found);
  ExitStatus compressInputs(const QStringList& inputPaths);
  // The "--output" folder or files, and the profile file; each gives a status when the run stops.
  std::optional<ExitStatus> readOutputLocation(const QStringList& inputPaths, QString* outputFolder,
                                               QStringList* outputPaths);
  std::optional<ExitStatus> readProfile(engine::ProfileDictionary* profile);
  void addToStatisticsFile(double originalSize, double compressedSize);

  QStringList m_arguments;
  QString m_workingDirectory;
  Sink m_out;
  Sink m_log;
  QString m_statisticsPath;
  CompressorProvider m_compressorProvider;
  bool m_verboseOutput = false;
};

}  // namespace pdvx
