/*
 * Turns a PDF into a bitmap PDF in two steps: pages are rendered into an intermediate file, which
 * is then compressed into the result file. A job runs once: it waits for the working copy if
 * needed, renders on the shared file queue, and comes back to the main thread after each step. The
 * paths and the stop flag live in a shared object that can outlive the job, so work still running
 * can notice a stop and remove its files. A job that is not stopped ends with finished or failed;
 * a stopped one goes quiet.
 */
#include "model/tools/BitmapConversionJob.h"

#include "model/documents/OriginalPDFFile.h"
#include "model/settings/Settings.h"

#include <engine/EngineOptions.h>
#include <engine/PDFBitmapConversion.h>

#include <platform/AppPaths.h>
#include <platform/Log.h>
#include <platform/MainQueue.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

namespace model {

namespace {

// The producer entry of every bitmap PDF.
constexpr char kProducer[] = "PDF Vindorax 4";

class StandardBitmapConversionEngine : public BitmapConversionEngine {
 public:
  platform::Result<> convertToBitmap(const QString& input, const QString& password, int resolution,
                                     const QString& output, std::function<bool()> stopRequested) override {
    engine::BitmapOptions options;
    options.stopRequested = std::move(stopRequested);
    const platform::Result<engine::BitmapDocument> converted =
        engine::PDFBitmapConversion::shared().convertToBitmapDocument(input, password, resolution, output,
                                                                      options);
    if (!converted) return platform::Result<>::failure(converted.error);
    // Pages that could not be rendered do not fail the conversion: the result is a success with
    // fewer pages, and only the log tells of them.
    if (!converted.value.failedPages.isEmpty())
      platform::log(
          QStringLiteral("WARNING: #bmP4ge - %1 pages of %2 could not be rendered and were left out.")
              .arg(converted.value.failedPages.size())
              .arg(input));
    return platform::Result<>::success();
  }

  void compress(const QString& input, const QString& output, const engine::ProfileDictionary& profile,
                CompressionCompletion completion) override {
    // The result gets a name of its own, so the intermediate is never replaced, and nothing of
    // the conversion goes to the user's Trash.
    engine::PDFCompressor::shared().batchCompress(
        {input}, QString(), {output}, profile, engine::ExistingDestination::Replace,
        engine::ReplacedFile::Removed, engine::Execution::Asynchronous, engine::Verbosity::Verbose,
        [](double, double, double) {}, std::move(completion));
  }
};

// The QDebug is a temporary, so it has finished writing into the text by the end of its statement,
// before the return.
QString describe(const QStringList& paths) {
  QString text;
  QDebug(&text).nospace() << paths;
  return text;
}

}  // namespace

std::shared_ptr<BitmapConversionEngine> BitmapConversionEngine::standard() {
  return std::make_shared<StandardBitmapConversionEngine>();
}

// Paths are empty until convert() sets them. Removing twice does no harm, as a missing file is
// just not removed, and both stop() and late work rely on that.
void BitmapConversionJob::Files::remove() const {
  for (const QString& path : {intermediatePath, resultPath})
    if (!path.isEmpty()) QFile::remove(path);
}

BitmapConversionJob::BitmapConversionJob(OriginalPDFFile* original,
                                         std::shared_ptr<BitmapConversionEngine> engine, QObject* parent)
    : QObject(parent), m_original(original), m_engine(std::move(engine)) {}

// Stopping also removes a finished result, so whoever receives finished must move or copy the file
// while the job still exists.
BitmapConversionJob::~BitmapConversionJob() {
  stop();
}

// The compressor gets the resolution the pages were rendered at, so both steps work with the same
// number.
engine::ProfileDictionary BitmapConversionJob::profile(double imageQuality, int imageResolution) {
  return {{QStringLiteral("imageQuality"), imageQuality},
          {QStringLiteral("imageResolution"), imageResolution},
          {QStringLiteral("customProducer"), QString::fromLatin1(kProducer)}};
}

// A second call, or one after stop(), does nothing. The settings are read here once, so changing
// them later does not affect a running job.
void BitmapConversionJob::start() {
  if (m_started || isStopped()) return;
  m_started = true;
  const Settings settings;
  m_resolution = int(settings.ConvertToBitmapImageResolution());
  // The value goes through float first, so 0.7 reaches the compressor as about 0.69999999.
  m_imageQuality = double(float(settings.ConvertToBitmapImageQuality()));
  OriginalPDFFile* original = m_original;
  if (!original) {
    fail(Failure::conversion, tr("The file is no longer in the list."));
    return;
  }
  // Only a copy still being made is waited for. A failed one goes straight on to convert(), which
  // reports it; waiting for it could leave the job without an end.
  if (!original->hasFinishedCopyingFileToTempURLInBackground() && !original->copyHasFailed()) {
    connect(original, &OriginalPDFFile::workingCopyFinished, this, &BitmapConversionJob::convert,
            Qt::SingleShotConnection);
    return;
  }
  convert();
}

// The flag is set before the files are removed, so work that writes a file after this removal
// finds the flag and removes it. No signal is sent for a stop.
void BitmapConversionJob::stop() {
  m_files->stopped = true;
  if (m_original) disconnect(m_original, nullptr, this, nullptr);
  // Work still running removes them again once it returns.
  m_files->remove();
}

void BitmapConversionJob::convert() {
  if (isStopped()) return;
  OriginalPDFFile* original = m_original;
  if (!original || original->copyHasFailed()) {
    fail(Failure::conversion, tr("The file could not be read."));
    return;
  }
  // The worker reads both paths through the shared object without a lock, so they are set before
  // it starts and not changed afterwards.
  m_files->intermediatePath = platform::AppPaths::newTemporaryPath(QStringLiteral("-bitmap.pdf"));
  m_files->resultPath = platform::AppPaths::newTemporaryPath(QStringLiteral("-bitmap-compressed.pdf"));
  if (m_files->intermediatePath.isEmpty() || m_files->resultPath.isEmpty()) {
    fail(Failure::conversion, tr("The temporary folder could not be made."));
    return;
  }
  const QString input = original->tmpFilePath();
  const QString password = original->openPassword();
  const int resolution = m_resolution;
  // The worker gets copies and shared pointers and does not touch the job, which may be destroyed
  // meanwhile. The guarded pointer is only carried along and is tested on the main thread.
  const std::shared_ptr<BitmapConversionEngine> engine = m_engine;
  const std::shared_ptr<Files> files = m_files;
  QPointer<BitmapConversionJob> self(this);
  PDFFile::sharedFileOperationQueue()->start([=] {
    const platform::Result<> result = engine->convertToBitmap(
        input, password, resolution, files->intermediatePath, [files] { return files->stopped.load(); });
    platform::MainQueue::async([self, files, result] {
      // The job was stopped or destroyed while the pages were rendered: the files written since
      // then are removed and nothing is reported.
      if (!self || files->stopped) {
        files->remove();
        return;
      }
      self->converted(result);
    });
  });
}

void BitmapConversionJob::converted(const platform::Result<>& result) {
  if (!result) {
    platform::log(QStringLiteral("ERROR: #bmC0nv - ") + result.error);
    fail(Failure::conversion, result.error);
    return;
  }
  Q_EMIT compressing();
  // A receiver of the signal may have called stop(), which has already removed the intermediate
  // file.
  if (isStopped()) return;
  const std::shared_ptr<Files> files = m_files;
  QPointer<BitmapConversionJob> self(this);
  m_engine->compress(
      files->intermediatePath, files->resultPath, profile(m_imageQuality, m_resolution),
      [self, files](const QStringList& written, const std::optional<engine::EngineError>& error) {
        // May come on the compressor's worker: everything else happens on the main thread.
        platform::MainQueue::async([self, files, written, error] {
          if (!self || files->stopped) {
            files->remove();
            return;
          }
          self->compressed(written, error);
        });
      });
}

// The intermediate file goes in every case. Success needs both no error and the expected result
// path as the first one written; no error and no such path is reported as notSmaller, with an
// empty detail.
void BitmapConversionJob::compressed(const QStringList& writtenPaths,
                                     const std::optional<engine::EngineError>& error) {
  QFile::remove(m_files->intermediatePath);
  if (!writtenPaths.isEmpty() && writtenPaths.first() == m_files->resultPath && !error) {
    Q_EMIT finished(m_files->resultPath);
    return;
  }
  platform::log(QStringLiteral("ERROR: #23adh8t - ") + describe(writtenPaths) + QStringLiteral(" - ") +
                (error ? error->description : QStringLiteral("nil")));
  if (error)
    fail(Failure::compression, error->description);
  else
    fail(Failure::notSmaller, QString());
}

// The files are removed before the signal, so receivers of a failure find nothing left to tidy up.
void BitmapConversionJob::fail(Failure failure, const QString& detail) {
  m_files->remove();
  Q_EMIT failed(failure, detail);
}

}  // namespace model
