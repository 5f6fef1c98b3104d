// The compression engine: the shared instance, its queue and output, single compressions and the
// start of a batch (each file's completion is in BatchPlacement).
#include "engine/PDFCompressor.h"

#include "BatchPlacement.h"
#include "CompressionJob.h"

#include <platform/AppPaths.h>
#include <platform/FileOperations.h>
#include <platform/Log.h>
#include <platform/MainQueue.h>

#include <PdfOptimizeAPI.h>

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QTimeZone>

#include <cstdlib>

namespace engine {

namespace {

// A successful asynchronous job reports on the main thread this long after it finished.
constexpr double kCompletionDelaySeconds = 0.5;

Execution executionOf(bool async) {
  return async ? Execution::Asynchronous : Execution::Synchronous;
}

// Fills in what a batch needs of one input before its job starts: its size, dates and tags, a
// temporary output and the destination. An error stops the batch.
std::optional<EngineError> prepareRecord(const EngineOutput& out, BatchRecord& record,
                                         QDateTime* creationDate, QDateTime* modificationDate) {
  if (record.temporaryOutputPath.isEmpty()) {
    // Every later file would need the same folder: the batch stops here, as for an input
    // whose attributes cannot be read.
    const QString description =
        QStringLiteral("The temporary folder for the compressed files could not be made.");
    out.print(QStringLiteral("ERROR: ") + description);
    return EngineError::libraryFailure(description);
  }
  const QFileInfo input(record.inputPath);
  if (!input.exists()) {
    const QString description = QStringLiteral("The file %1 does not exist.").arg(record.inputPath);
    out.print(QStringLiteral("ERROR: 3fiuhI§22 - ") + description);
    return EngineError::libraryFailure(description);
  }
  *creationDate = input.birthTime();
  *modificationDate = input.lastModified();
  record.inputSize = static_cast<double>(input.size());
  const platform::Result<> tags = platform::readTags(record.inputPath, &record.tags);
  if (!tags) {
    out.print(QStringLiteral("ERROR: 3fiuhI§22 - ") + tags.error);
    return EngineError::libraryFailure(tags.error);
  }
  // No error means the record is ready for its job, apart from the destination, which the caller
  // sets.
  return std::nullopt;
}

// Writes a PDF date string from the clock time and UTC offset that the value already carries. 5
// March 2024, 14:07:09 at +05:30 has an offset of 19800 seconds, or 330 minutes, and becomes
// D:20240305140709+05'30'.
QString formatPdfDate(const QDateTime& zoned) {
  const QDate d = zoned.date();
  const QTime t = zoned.time();
  const int offset = zoned.offsetFromUtc();
  // The sign is dropped here and written once as its own field. An offset of -12600 seconds gives
  // 210 minutes and prints as -03'30', with no second minus before the minutes.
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

// The output is held by shared pointer because queued jobs and batch completions take their own
// copies of it.
struct PDFCompressor::Impl {
  QThreadPool queue;
  std::shared_ptr<EngineOutput> output = std::make_shared<EngineOutput>();
};

// Built on the first call, which also initialises the optimiser library; later calls return the
// same object.
PDFCompressor& PDFCompressor::shared() {
  static PDFCompressor instance;
  return instance;
}

// The library is initialised here, before a job can be created through this object.
PDFCompressor::PDFCompressor() : m_impl(std::make_unique<Impl>()) {
  PdfOptimizeInitialize();
  // Half the ideal thread count: 8 gives 4 workers, while 1 would give 0 and is raised to 1.
  m_impl->queue.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
  m_impl->queue.setThreadPriority(QThread::LowPriority);
}

// The queue must drain first, since running jobs still use the library that is shut down
// afterwards. Success completions already handed to the main queue are not waited for.
PDFCompressor::~PDFCompressor() {
  m_impl->queue.waitForDone();
  PdfOptimizeUnInitialize();
}

// The pool still belongs to the compressor, so the pointer must not outlive it.
QThreadPool* PDFCompressor::compressionQueue() const {
  return &m_impl->queue;
}

bool PDFCompressor::verbose() const {
  return m_impl->output->verbose.load();
}

// The flag is shared with jobs already queued or running, so a change takes effect at their next
// verbose line. Starting a batch overwrites it too.
void PDFCompressor::setVerbose(bool verbose) {
  m_impl->output->verbose.store(verbose);
}

// Jobs already queued print to the new sink as well, since they share this printer.
void PDFCompressor::setOutputSink(OutputSink sink) {
  m_impl->output->printer.setSink(std::move(sink));
}

void PDFCompressor::compress(const QString& inputPath, const QString& outputPath, const QString& userPassword,
                             const QString& ownerPassword, const ProfileDictionary& profile,
                             const QDateTime& modificationDate, const QDateTime& creationDate, bool async,
                             Completion completion) {
  compress(inputPath, outputPath, userPassword, ownerPassword, profile, modificationDate, creationDate,
           executionOf(async), std::move(completion));
}

// Builds one job and runs it either on the calling thread, where completion is called before this
// returns, or on the queue. In the queued case an error is reported straight from the worker
// thread, but a success arrives later through the main queue, so a completion must cope with both
// threads.
void PDFCompressor::compress(const QString& inputPath, const QString& outputPath, const QString& userPassword,
                             const QString& ownerPassword, const ProfileDictionary& profile,
                             const QDateTime& modificationDate, const QDateTime& creationDate,
                             Execution execution, Completion completion) {
  CompressionJob job;
  // Created on the calling thread, even when the job then waits in the queue.
  job.object = PdfOptimizeCreateObject();
  job.inputPath = inputPath;
  job.outputPath = outputPath;
  job.userPassword = userPassword;
  job.ownerPassword = ownerPassword;
  // The owner password wins when both are given; with only a user password, that one opens the
  // file.
  job.openPassword = ownerPassword.isEmpty() ? userPassword : ownerPassword;
  job.profile = profile;
  job.modificationDate = modificationDate;
  job.creationDate = creationDate;

  if (execution == Execution::Synchronous) {
    const std::optional<EngineError> error = runCompressionJob(*m_impl->output, job);
    if (completion) completion(error);
    return;
  }
  // The task captures this copy and not the compressor itself.
  std::shared_ptr<EngineOutput> out = m_impl->output;
  // The lambda is mutable so that the completion can be moved on to the main queue; a const
  // capture could only be copied.
  m_impl->queue.start([out, job = std::move(job), completion = std::move(completion)]() mutable {
    const std::optional<EngineError> error = runCompressionJob(*out, job);
    // Errors skip the delay that a success gets.
    if (error) {
      if (completion) completion(error);
      return;
    }
    platform::MainQueue::after(kCompletionDelaySeconds, [completion = std::move(completion)] {
      if (completion) completion(std::nullopt);
    });
  });
}

// Translates the flags and forwards: overwrite false keeps the existing file and gives the result
// a new name, and moveToTrash false removes a replaced file.
void PDFCompressor::batchCompress(const QStringList& inputPaths, const QString& outputFolder,
                                  const QStringList& outputPaths, const ProfileDictionary& profile,
                                  bool overwrite, bool moveToTrash, bool async, bool verbose,
                                  Progress progress, BatchCompletion completion) {
  batchCompress(inputPaths, outputFolder, outputPaths, profile,
                overwrite ? ExistingDestination::Replace : ExistingDestination::KeepWithNewName,
                moveToTrash ? ReplacedFile::MovedToTrash : ReplacedFile::Removed, executionOf(async),
                verbose ? Verbosity::Verbose : Verbosity::Quiet, std::move(progress), std::move(completion));
}

// Starts one compression per input, each into a temporary file, and leaves the rest to
// finishBatchFile. Run synchronously, each file is finished before the next is prepared; run
// asynchronously, the loop only prepares and queues, so it may return before the files are done. A
// file that cannot be prepared ends the loop, and no later file is started.
void PDFCompressor::batchCompress(const QStringList& inputPaths, const QString& outputFolder,
                                  const QStringList& outputPaths, const ProfileDictionary& profile,
                                  ExistingDestination existing, ReplacedFile replaced, Execution execution,
                                  Verbosity verbosity, Progress progress, BatchCompletion completion) {
  setVerbose(verbosity == Verbosity::Verbose);
  const std::shared_ptr<EngineOutput> out = m_impl->output;
  auto batch = std::make_shared<BatchState>();
  // Set before the first job starts, because asynchronous files can finish while later ones are
  // still being queued.
  batch->remainingCount = static_cast<int>(inputPaths.size());
  batch->progress = std::move(progress);
  batch->completion = std::move(completion);
  // An empty batch completes at once without an error, and returning here keeps the division below
  // from dividing by zero.
  if (inputPaths.isEmpty()) {
    batch->complete(std::nullopt);
    return;
  }
  // Each file's share of the whole: four inputs give 0.25.
  batch->progressStep = 1.0 / static_cast<double>(inputPaths.size());

  const bool useFolder = !outputFolder.isEmpty();
  // A folder takes precedence over a list of paths. With neither, each file's destination is its
  // own input path.
  const bool usePaths = !useFolder && !outputPaths.isEmpty();
  // Checked before any file is touched, so that outputPaths.at(i) stays in range below. Surplus
  // output paths are ignored.
  if (usePaths && outputPaths.size() < inputPaths.size()) {
    const QString description = QStringLiteral("%1 output paths were given for %2 input files.")
                                    .arg(outputPaths.size())
                                    .arg(inputPaths.size());
    out->logAndPrint(QStringLiteral("ERROR: ") + description);
    batch->complete(EngineError::libraryFailure(description));
    return;
  }

  const int total = static_cast<int>(inputPaths.size());
  for (int i = 0; i < total; ++i) {
    BatchRecord record;
    record.inputPath = inputPaths.at(i);
    // The job writes here and not to the destination.
    record.temporaryOutputPath = platform::AppPaths::newTemporaryPath(QStringLiteral(".pdf"));
    record.existing = existing;
    record.replaced = replaced;
    record.batch = batch;
    QDateTime creationDate;
    QDateTime modificationDate;
    if (const std::optional<EngineError> error =
            prepareRecord(*out, record, &creationDate, &modificationDate)) {
      batch->complete(error);
      return;
    }
    // With the folder /out, the input /in/a.pdf goes to /out/a.pdf; only the file name is kept, so
    // inputs of the same name from different folders share a destination.
    if (useFolder)
      record.destinationPath =
          QDir::cleanPath(QDir(outputFolder).absoluteFilePath(QFileInfo(record.inputPath).fileName()));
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
    // Batch files are opened without a password. The completion owns the record, and through it a
    // share of the batch state, which therefore lives on after this method returns.
    compress(inputPath, temporaryOutput, QString(), QString(), profile, modificationDate, creationDate,
             execution, [out, record = std::move(record)](const std::optional<EngineError>& error) {
               finishBatchFile(out, record, error);
             });
  }
}

QString PDFCompressor::pdfDateString(const QDateTime& date) {
  return formatPdfDate(date.toLocalTime());
}

// Names the same instant on the given zone's clock: 12:00 UTC in a zone two hours ahead is written
// as 14:00 with +02'00'.
QString PDFCompressor::pdfDateString(const QDateTime& date, const QTimeZone& zone) {
  return formatPdfDate(date.toTimeZone(zone));
}

}  // namespace engine
