// The compression engine: turns a profile dictionary into a run of the optimiser library, for one
// file or for a batch with destinations, new names, Trash, tags and progress.
#pragma once

#include "engine/EngineError.h"
#include "engine/EngineOptions.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;
class QTimeZone;

namespace engine {

// A profile crosses every boundary as attribute name → value; empty selects the library default.
using ProfileDictionary = QVariantMap;

class PDFCompressor {
 public:
  using Completion = std::function<void(const std::optional<EngineError>& error)>;
  using Progress = std::function<void(double fraction, double inputSize, double compressedSize)>;
  using BatchCompletion =
      std::function<void(const QStringList& writtenPaths, const std::optional<EngineError>& error)>;
  // Where printed lines go (standard output by default); tests capture them.
  using OutputSink = std::function<void(const QString& line)>;

  // The one instance of the process, made on first use.
  static PDFCompressor& shared();

  PDFCompressor();
  ~PDFCompressor();

  QThreadPool* compressionQueue() const;
  bool verbose() const;
  void setVerbose(bool verbose);
  void setOutputSink(OutputSink sink);  // empty restores standard output

  // Compresses inputPath into outputPath. Asynchronous: on compressionQueue (completion on the
  // main thread 0.5 s after success, at once on the worker after a failure); else on this thread.
  void compress(const QString& inputPath, const QString& outputPath, const QString& userPassword,
                const QString& ownerPassword, const ProfileDictionary& profile,
                const QDateTime& modificationDate, const QDateTime& creationDate, Execution execution,
                Completion completion);
  // The same with async true for Execution::Asynchronous.
  void compress(const QString& inputPath, const QString& outputPath, const QString& userPassword,
                const QString& ownerPassword, const ProfileDictionary& profile,
                const QDateTime& modificationDate, const QDateTime& creationDate, bool async,
                Completion completion);

  // Compresses several files into temporary files and moves each smaller result to its
  // destination (outputFolder, else outputPaths[i], else over the input). Sets verbose() from
  // verbosity.
  void batchCompress(const QStringList& inputPaths, const QString& outputFolder,
                     const QStringList& outputPaths, const ProfileDictionary& profile,
                     ExistingDestination existing, ReplacedFile replaced, Execution execution,
                     Verbosity verbosity, Progress progress, BatchCompletion completion);
  // The same with the choices as booleans: overwrite for ExistingDestination::Replace,
  // moveToTrash for ReplacedFile::MovedToTrash, async and verbose.
  void batchCompress(const QStringList& inputPaths, const QString& outputFolder,
                     const QStringList& outputPaths, const ProfileDictionary& profile, bool overwrite,
                     bool moveToTrash, bool async, bool verbose, Progress progress,
                     BatchCompletion completion);

  // "D:YYYYMMDDHHmmSS+HH'mm'" in the current time zone.
  static QString pdfDateString(const QDateTime& date);
  // The same in the given zone.
  static QString pdfDateString(const QDateTime& date, const QTimeZone& zone);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace engine
