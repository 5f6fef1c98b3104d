// The compression engine: one library job per file, and batches that place each smaller result.
#include "engine/PDFCompressor.h"

#include "CompressionSettings.h"
#include "FilePlacement.h"
#include "LibraryObject.h"
#include "LinePrinter.h"

#include <platform/AppPaths.h>
#include <platform/FileOperations.h>
#include <platform/Log.h>
#include <platform/MainQueue.h>

#include <PdfOptimizeAPI.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QTimeZone>

#include <atomic>
#include <cstdlib>

namespace engine {

namespace {

// A successful asynchronous job reports on the main thread this long after it finished.
constexpr double kCompletionDelaySeconds = 0.5;

EngineError libraryError(const QString& description) {
  return EngineError{QString(), 401, description};
}

QByteArray utf8(const QString& text) {
  return text.toUtf8();
}

// Serialises choosing a free name and renaming into place across all batches of the process,
// so two results never take the same new name.
QMutex& placementMutex() {
  static QMutex mutex;
  return mutex;
}

// What the jobs and the per-file completions share with the compressor; kept alive by them, so a
// completion that arrives after the compressor is gone still prints safely.
struct EngineOutput {
  LinePrinter printer;
  std::atomic<bool> verbose{true};

  void print(const QString& line) const { printer.print(line); }
  void printVerbose(const QString& line) const {
    if (verbose.load()) printer.print(line);
  }
};

struct Job {
  PdfOptimizeObject* object = nullptr;
  QString inputPath;
  QString outputPath;
  QString userPassword;
  QString ownerPassword;
  QString openPassword;
  ProfileDictionary profile;
  QDateTime modificationDate;
  QDateTime creationDate;
};

void applySettings(PdfOptimizeObject* o, const CompressionSettings& s) {
  PdfOptimizeSetColorConversion(o, s.colorConversion);
  const float dpi = s.imageResolution;
  PdfOptimizeSetBitonalResolutionDPI(o, dpi);
  PdfOptimizeSetBitonalThresholdDPI(o, dpi);
  PdfOptimizeSetColorResolutionDPI(o, dpi);
  PdfOptimizeSetColorThresholdDPI(o, dpi);
  PdfOptimizeSetMonochromeResolutionDPI(o, dpi);
  PdfOptimizeSetMonochromeThresholdDPI(o, dpi);
  PdfOptimizeSetResolutionDPI(o, dpi);
  PdfOptimizeSetThresholdDPI(o, dpi);
  PdfOptimizeSetImageQuality(o, s.imageQuality);

  PdfOptimizeSetClipImages(o, s.clipImages);
  PdfOptimizeSetReduceColorComplexity(o, s.reduceColorComplexity);
  PdfOptimizeSetForceRecompression(o, s.forceRecompression);
  PdfOptimizeSetConvertToCFF(o, s.convertToCFF);
  PdfOptimizeSetMergeEmbeddedFonts(o, s.mergeEmbeddedFonts);
  PdfOptimizeSetRemoveStandardFonts(o, s.removeStandardFonts);
  PdfOptimizeSetSubsetFonts(o, s.subsetFonts);
  PdfOptimizeSetOptimizeResources(o, s.optimizeResources);
  PdfOptimizeSetRemoveRedundantObjects(o, s.removeRedundantObjects);

  PdfOptimizeSetBitonalCompressions(o, 1216);
  PdfOptimizeSetContinuousCompressions(o, 1030);
  PdfOptimizeSetIndexedCompressions(o, 1036);
  PdfOptimizeSetForceCompressionTypes(o, 0);
  PdfOptimizeSetDitheringMode(o, 0);
  PdfOptimizeSetMrcLayerCompression(o, 8);
  PdfOptimizeSetMrcLayerResolutionDPI(o, 70.0f);
  PdfOptimizeSetMrcMaskCompression(o, 6);
  PdfOptimizeSetMrcLayerQuality(o, 20);
  PdfOptimizeSetMrcRecognizePictures(o, 1);
  PdfOptimizeSetMrcPictCompression(o, 1);
  PdfOptimizeSetLinearize(o, 0);
  PdfOptimizeSetAutoLinearize(o, 0);

  for (const auto& [key, value] : s.infoEntries)
    PdfOptimizeSetInfoEntryA(o, key.constData(), value.constData());

  if (s.dates) {
    const QByteArray now = utf8(PDFCompressor::pdfDateString(QDateTime::currentDateTime()));
    if (s.dates->updateModificationAndCreationDate) {
      PdfOptimizeSetInfoEntryA(o, "CreationDate", now.constData());
    } else if (!s.dates->updateModificationDate) {
      // Handing the entry back keeps the document's modification date through the save, which
      // would otherwise stamp the time of saving; an empty one keeps a document without it so.
      const char* current = PdfOptimizeGetInfoEntryA(o, "ModDate");
      const QByteArray modDate(current ? current : "");
      PdfOptimizeSetInfoEntryA(o, "ModDate", modDate.constData());
    }
  }

  PdfOptimizeSetStrip(o, s.stripMask);
  if (s.removeAllImages) PdfOptimizeSetRemoveImages(o, 1);
}

void applyFileDates(const EngineOutput& out, const Job& job, const DateHandling& dates) {
  const QDateTime now = QDateTime::currentDateTime();
  QDateTime creation = job.creationDate;
  QDateTime modification = job.modificationDate;
  if (dates.updateModificationAndCreationDate) {
    creation = now;
    modification = now;
  } else if (dates.updateModificationDate) {
    modification = now;
  }
  if (modification.isValid()) {
    const platform::Result<> result = platform::setModificationDate(job.outputPath, modification);
    if (!result) {
      platform::log(QStringLiteral("ERROR: #65eO9ztfu - ") + result.error);
      out.print(QStringLiteral("ERROR: #5eO9Zfuer - errorMessage: ") + result.error);
    }
  }
  // Linux has no call that sets a birth time; a date that cannot be kept is no failure.
  if (creation.isValid()) platform::setCreationDate(job.outputPath, creation);
}

// Runs one compression job on the current thread. The library object is closed and destroyed
// before this returns, whatever happened.
std::optional<EngineError> runJob(const EngineOutput& out, const Job& job) {
  LibraryObject object(job.object);
  if (!object) {
    const QString message = QStringLiteral("The optimiser library could not make a document object.");
    platform::log(QStringLiteral("ERROR: ") + message + QStringLiteral(" - uncompressedFilePath: ") +
                  job.inputPath);
    out.print(QStringLiteral("ERROR: ") + message + QStringLiteral(" - uncompressedFilePath: ") +
              job.inputPath);
    return libraryError(message);
  }

  std::optional<CompressionSettings> settings;
  if (!job.profile.isEmpty()) {
    platform::Result<CompressionSettings> read = CompressionSettings::fromProfile(job.profile);
    if (!read) {
      platform::log(QStringLiteral("ERROR: ") + read.error + QStringLiteral(" - uncompressedFilePath: ") +
                    job.inputPath);
      out.print(QStringLiteral("ERROR: ") + read.error + QStringLiteral(" - uncompressedFilePath: ") +
                job.inputPath);
      return libraryError(read.error);
    }
    settings = std::move(read.value);
  }

  if (!PdfOptimizeOpenA(object.get(), utf8(job.inputPath).constData(), utf8(job.openPassword).constData())) {
    QString message = object.errorMessage();
    if (message.isEmpty()) message = QStringLiteral("The file could not be opened as a PDF document.");
    platform::log(QStringLiteral("ERROR: # sdfgWWe :( - error: ") + message +
                  QStringLiteral(" - uncompressedFilePath: ") + job.inputPath);
    out.print(QStringLiteral("ERROR: # sdfgWWe :) - error: ") + message +
              QStringLiteral(" -  uncompressedFilePath: ") + job.inputPath);
    return libraryError(message);
  }

  if (!settings) {
    out.printVerbose(QStringLiteral("No Profile has been provided, using default profile. Please wait."));
    PdfOptimizeSetProfile(object.get(), 1);
  } else {
    applySettings(object.get(), *settings);
  }

  if (!PdfOptimizeSaveAsA(object.get(), utf8(job.outputPath).constData(), utf8(job.userPassword).constData(),
                          utf8(job.ownerPassword).constData(), -2)) {
    QString message = object.errorMessage();
    if (message.isEmpty()) message = QStringLiteral("The compressed file could not be written.");
    platform::log(QStringLiteral("ERROR: # 4ifmeee - errorMessage: ") + message);
    out.print(QStringLiteral("ERROR: # 4ifmeee - errorMessage: ") + message);
    return libraryError(message);
  }

  if (settings && settings->dates) applyFileDates(out, job, *settings->dates);
  return std::nullopt;
}

// The state one batch shares between the completions of its files, which may run on different
// threads; every field is read and written under the mutex.
struct BatchState {
  QMutex mutex;
  int finishedCount = 0;
  int remainingCount = 0;
  QStringList writtenPaths;
  double progressStep = 0;
  PDFCompressor::Progress progress;
  PDFCompressor::BatchCompletion completion;

  void complete(const std::optional<EngineError>& error) {
    QStringList snapshot;
    {
      QMutexLocker lock(&mutex);
      snapshot = writtenPaths;
    }
    if (completion) completion(snapshot, error);
  }
};

struct BatchRecord {
  QString inputPath;
  QString temporaryOutputPath;
  QString destinationPath;
  double inputSize = 0;
  QStringList tags;
  bool overwrite = false;
  bool moveToTrash = false;
  std::shared_ptr<BatchState> batch;
};

// A failure of one file after its job: the printed line; the unused result is deleted. The caller
// hands the error to the batch's completion.
EngineError fileFailure(const EngineOutput& out, const BatchRecord& record, const QString& description) {
  out.print(QStringLiteral("ERROR: qefinuNDS - ") + description);
  placement::discard(record.temporaryOutputPath);
  return libraryError(description);
}

// Moves a smaller result to its destination: a new name or the old file replaced, the input's
// tags, then the rename into place. Returns the error when the file failed; its lines are printed.
std::optional<EngineError> placeResult(const EngineOutput& out, BatchRecord& record) {
  QMutexLocker lock(&placementMutex());
  const QString originalDestination = record.destinationPath;
  bool replacing = false;
  if (placement::pathExists(record.destinationPath)) {
    if (QFileInfo(record.destinationPath).isDir()) {
      return fileFailure(out, record,
                         QStringLiteral("A folder is at %1; the compressed file was not saved there.")
                             .arg(record.destinationPath));
    }
    if (record.overwrite) {
      out.printVerbose(QStringLiteral(
          "There is already a file at the output location. Moving file at output location to trash."));
      replacing = true;
    } else {
      const QString renamed = placement::nextFreeName(record.destinationPath);
      if (renamed.isEmpty()) {
        return fileFailure(
            out, record,
            QStringLiteral("No free file name was found beside %1.").arg(record.destinationPath));
      }
      record.destinationPath = renamed;
      out.printVerbose(QStringLiteral("There is already a file at the output location. Use new name: ") +
                       QFileInfo(renamed).fileName() + QStringLiteral("."));
    }
  }

  out.printVerbose(QStringLiteral("Saving compressed file to ") + record.destinationPath +
                   QStringLiteral("."));
  QString staged;
  const platform::Result<> stagedResult =
      placement::stageBeside(record.temporaryOutputPath, record.destinationPath, &staged);
  if (!stagedResult) {
    return fileFailure(out, record, stagedResult.error);
  }
  if (replacing) QFile::setPermissions(staged, QFileInfo(record.destinationPath).permissions());

  // The tags go onto the new file before it takes its place, so a failure leaves the old file.
  out.printVerbose(QStringLiteral("Applying file tags."));
  const platform::Result<> tagged = platform::writeTags(staged, record.tags);
  if (!tagged) {
    placement::discard(staged);
    return fileFailure(out, record, tagged.error);
  }

  placement::Existing existing = placement::Existing::MustBeAbsent;
  bool trashedOld = false;
  if (replacing && record.moveToTrash) {
    const platform::Result<> trashed = platform::moveToTrash(record.destinationPath);
    if (!trashed) {
      // The old file stays where it is: it is never removed because the Trash refused it.
      const QString description = QStringLiteral(
                                      "The file at %1 could not be moved to the Trash (%2). It was kept, "
                                      "and the compressed file was not saved.")
                                      .arg(record.destinationPath, trashed.error);
      out.printVerbose(QStringLiteral("The file could not be moved to the trash. ") + trashed.error +
                       QStringLiteral(" Keeping the file."));
      platform::log(QStringLiteral("ERROR: #ejht74G  ") + description);
      placement::discard(staged);
      placement::discard(record.temporaryOutputPath);
      return libraryError(description);
    }
    trashedOld = true;
  } else if (replacing) {
    existing = placement::Existing::Replace;
  }

  while (true) {
    bool alreadyExists = false;
    const platform::Result<> moved =
        placement::renameIntoPlace(staged, record.destinationPath, existing, &alreadyExists);
    if (moved) break;
    // Another program made a file under the chosen name meanwhile: take the next free one.
    if (alreadyExists && !record.overwrite) {
      const QString renamed = placement::nextFreeName(originalDestination);
      if (!renamed.isEmpty()) {
        record.destinationPath = renamed;
        continue;
      }
    }
    placement::discard(staged);
    return fileFailure(
        out, record,
        trashedOld ? moved.error + QStringLiteral(" The file that was there is in the Trash.") : moved.error);
  }

  QMutexLocker batchLock(&record.batch->mutex);
  record.batch->writtenPaths.append(record.destinationPath);
  return std::nullopt;
}

// The per-file completion of a batch: counts the file, reports progress and places the result.
void finishFile(const std::shared_ptr<EngineOutput>& out, BatchRecord record,
                const std::optional<EngineError>& error) {
  BatchState& batch = *record.batch;
  double fraction = 0;
  {
    QMutexLocker lock(&batch.mutex);
    ++batch.finishedCount;
    fraction = batch.finishedCount * batch.progressStep;
  }
  platform::log(QStringLiteral("6 batchCompress"));

  if (error) {
    placement::discard(record.temporaryOutputPath);
    batch.complete(error);
    return;
  }

  platform::log(QStringLiteral("7 batchCompress"));
  const QFileInfo output(record.temporaryOutputPath);
  if (!output.exists()) {
    batch.complete(fileFailure(
        *out, record,
        QStringLiteral("The compressed file %1 could not be read.").arg(record.temporaryOutputPath)));
    return;
  }
  const double compressedSize = static_cast<double>(output.size());
  const double ratio = 1.0 - compressedSize / record.inputSize;
  if (batch.progress) batch.progress(fraction, record.inputSize, compressedSize);

  if (!(ratio > 0)) {
    out->printVerbose(QStringLiteral("The file size did not increase for the file at this path: ") +
                      record.inputPath + QStringLiteral("."));
    placement::discard(record.temporaryOutputPath);
  } else {
    out->printVerbose(QStringLiteral("Succesfully compressed file by ") +
                      QString::number(ratio * 100.0, 'g', QLocale::FloatingPointShortest) +
                      QStringLiteral(" percent of: ") + QFileInfo(record.inputPath).fileName());
    // Reported after the placement lock is released, so a completion may start another batch.
    if (const std::optional<EngineError> failure = placeResult(*out, record)) {
      batch.complete(failure);
      return;
    }
  }

  bool finished = false;
  {
    QMutexLocker lock(&batch.mutex);
    finished = --batch.remainingCount == 0;
  }
  if (finished) {
    out->printVerbose(QStringLiteral("Finished compressing all files. Terminating..."));
    batch.complete(std::nullopt);
  }
}

QString formatPdfDate(const QDateTime& zoned) {
  const QDate d = zoned.date();
  const QTime t = zoned.time();
  const int offset = zoned.offsetFromUtc();
  const int offsetMinutes = std::abs(offset) / 60;
  return QStringLiteral("D:%1%2%3%4%5%6%7%8'%9'")
      .arg(d.year(), 4, 10, QLatin1Char('0'))
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.day(), 2, 10, QLatin1Char('0'))
      .arg(t.hour(), 2, 10, QLatin1Char('0'))
      .arg(t.minute(), 2, 10, QLatin1Char('0'))
      .arg(t.second(), 2, 10, QLatin1Char('0'))
      .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
      .arg(offsetMinutes / 60, 2, 10, QLatin1Char('0'))
      .arg(offsetMinutes % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

struct PDFCompressor::Impl {
  QThreadPool queue;
  std::shared_ptr<EngineOutput> output = std::make_shared<EngineOutput>();
};

PDFCompressor& PDFCompressor::shared() {
  static PDFCompressor instance;
  return instance;
}

PDFCompressor::PDFCompressor() : m_impl(std::make_unique<Impl>()) {
  PdfOptimizeInitialize();
  m_impl->queue.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
  m_impl->queue.setThreadPriority(QThread::LowPriority);
}

PDFCompressor::~PDFCompressor() {
  m_impl->queue.waitForDone();
  PdfOptimizeUnInitialize();
}

QThreadPool* PDFCompressor::compressionQueue() const {
  return &m_impl->queue;
}

bool PDFCompressor::verbose() const {
  return m_impl->output->verbose.load();
}

void PDFCompressor::setVerbose(bool verbose) {
  m_impl->output->verbose.store(verbose);
}

void PDFCompressor::setOutputSink(OutputSink sink) {
  m_impl->output->printer.setSink(std::move(sink));
}

void PDFCompressor::compress(const QString& inputPath, const QString& outputPath, const QString& userPassword,
                             const QString& ownerPassword, const ProfileDictionary& profile,
                             const QDateTime& modificationDate, const QDateTime& creationDate, bool async,
                             Completion completion) {
  Job job;
  job.object = PdfOptimizeCreateObject();
  job.inputPath = inputPath;
  job.outputPath = outputPath;
  job.userPassword = userPassword;
  job.ownerPassword = ownerPassword;
  job.openPassword = ownerPassword.isEmpty() ? userPassword : ownerPassword;
  job.profile = profile;
  job.modificationDate = modificationDate;
  job.creationDate = creationDate;

  if (!async) {
    const std::optional<EngineError> error = runJob(*m_impl->output, job);
    if (completion) completion(error);
    return;
  }
  std::shared_ptr<EngineOutput> out = m_impl->output;
  m_impl->queue.start([out, job = std::move(job), completion = std::move(completion)]() mutable {
    const std::optional<EngineError> error = runJob(*out, job);
    if (error) {
      if (completion) completion(error);
      return;
    }
    platform::MainQueue::after(kCompletionDelaySeconds, [completion = std::move(completion)] {
      if (completion) completion(std::nullopt);
    });
  });
}

void PDFCompressor::batchCompress(const QStringList& inputPaths, const QString& outputFolder,
                                  const QStringList& outputPaths, const ProfileDictionary& profile,
                                  bool overwrite, bool moveToTrash, bool async, bool verbose,
                                  Progress progress, BatchCompletion completion) {
  setVerbose(verbose);
  const std::shared_ptr<EngineOutput> out = m_impl->output;
  auto batch = std::make_shared<BatchState>();
  batch->remainingCount = static_cast<int>(inputPaths.size());
  batch->progress = std::move(progress);
  batch->completion = std::move(completion);
  if (inputPaths.isEmpty()) {
    batch->complete(std::nullopt);
    return;
  }
  batch->progressStep = 1.0 / static_cast<double>(inputPaths.size());

  const bool useFolder = !outputFolder.isEmpty();
  const bool usePaths = !useFolder && !outputPaths.isEmpty();
  if (usePaths && outputPaths.size() < inputPaths.size()) {
    const QString description = QStringLiteral("%1 output paths were given for %2 input files.")
                                    .arg(outputPaths.size())
                                    .arg(inputPaths.size());
    platform::log(QStringLiteral("ERROR: ") + description);
    out->print(QStringLiteral("ERROR: ") + description);
    batch->complete(libraryError(description));
    return;
  }

  const int total = static_cast<int>(inputPaths.size());
  for (int i = 0; i < total; ++i) {
    BatchRecord record;
    record.inputPath = inputPaths.at(i);
    record.temporaryOutputPath = platform::AppPaths::newTemporaryPath(QStringLiteral(".pdf"));
    record.overwrite = overwrite;
    record.moveToTrash = moveToTrash;
    record.batch = batch;
    if (record.temporaryOutputPath.isEmpty()) {
      // Every later file would need the same folder: the batch stops here, as for an input
      // whose attributes cannot be read.
      const QString description =
          QStringLiteral("The temporary folder for the compressed files could not be made.");
      out->print(QStringLiteral("ERROR: ") + description);
      batch->complete(libraryError(description));
      return;
    }

    const QFileInfo input(record.inputPath);
    if (!input.exists()) {
      const QString description = QStringLiteral("The file %1 does not exist.").arg(record.inputPath);
      out->print(QStringLiteral("ERROR: 3fiuhI§22 - ") + description);
      batch->complete(libraryError(description));
      return;
    }
    const QDateTime creationDate = input.birthTime();
    const QDateTime modificationDate = input.lastModified();
    record.inputSize = static_cast<double>(input.size());
    const platform::Result<> tags = platform::readTags(record.inputPath, &record.tags);
    if (!tags) {
      out->print(QStringLiteral("ERROR: 3fiuhI§22 - ") + tags.error);
      batch->complete(libraryError(tags.error));
      return;
    }

    if (useFolder)
      record.destinationPath = QDir::cleanPath(QDir(outputFolder).absoluteFilePath(input.fileName()));
    else if (usePaths)
      record.destinationPath = outputPaths.at(i);
    else
      record.destinationPath = record.inputPath;

    platform::log(QStringLiteral("4 batchCompress"));
    out->printVerbose(QString(39, QLatin1Char('-')));
    out->printVerbose(
        QStringLiteral("Starting compression of file %1 of %2. Please wait.").arg(i + 1).arg(total));
    platform::log(QStringLiteral("5 batchCompress"));

    // Copied first: the completion below takes the record over.
    const QString inputPath = record.inputPath;
    const QString temporaryOutput = record.temporaryOutputPath;
    compress(inputPath, temporaryOutput, QString(), QString(), profile, modificationDate, creationDate, async,
             [out, record = std::move(record)](const std::optional<EngineError>& error) {
               finishFile(out, record, error);
             });
  }
}

QString PDFCompressor::pdfDateString(const QDateTime& date) {
  return formatPdfDate(date.toLocalTime());
}

QString PDFCompressor::pdfDateString(const QDateTime& date, const QTimeZone& zone) {
  return formatPdfDate(date.toTimeZone(zone));
}

}  // namespace engine
