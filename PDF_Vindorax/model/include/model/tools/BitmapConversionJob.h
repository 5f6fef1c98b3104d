// One conversion of an original into a PDF of page pictures: every page rendered at the chosen
// resolution, the pictures compressed with the chosen quality, the result left in the temporary
// folder for the caller to save. The work runs off the main thread; the job reports on it.
#pragma once

#include <engine/EngineError.h>
#include <engine/PDFCompressor.h>

#include <platform/Result.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace model {

class OriginalPDFFile;

// The engine's two steps, behind a seam so that tests can stand in for them.
class BitmapConversionEngine {
 public:
  using CompressionCompletion =
      std::function<void(const QStringList& writtenPaths, const std::optional<engine::EngineError>& error)>;

  virtual ~BitmapConversionEngine() = default;
  // Renders input (opened with password) into output at resolution dots per inch; blocks, on a
  // worker thread. stopRequested may turn true from the main thread at any time.
  virtual platform::Result<> convertToBitmap(const QString& input, const QString& password, int resolution,
                                             const QString& output, std::function<bool()> stopRequested) = 0;
  // Compresses input into output with profile, without blocking; completion runs once, on any
  // thread, with output in writtenPaths when a smaller result was written there.
  virtual void compress(const QString& input, const QString& output, const engine::ProfileDictionary& profile,
                        CompressionCompletion completion) = 0;

  // The engine's bitmap conversion and batch compression.
  static std::shared_ptr<BitmapConversionEngine> standard();
};

// Main thread. The settings ConvertToBitmapImageResolution and ConvertToBitmapImageQuality are
// read when the job starts. Both the intermediate bitmap PDF and the result get new names of their
// own in the application's temporary folder, and nothing of the job ever goes to the Trash. A
// stopped or destroyed job reports nothing more; its files are removed as soon as the work that
// writes them has returned.
class BitmapConversionJob : public QObject {
  Q_OBJECT
 public:
  enum class Failure {
    conversion,   // the original could not be read or rendered, or the picture PDF not written
    notSmaller,   // compressing the pictures did not make the file smaller
    compression,  // the compression failed
  };
  Q_ENUM(Failure)

  BitmapConversionJob(OriginalPDFFile* original, std::shared_ptr<BitmapConversionEngine> engine,
                      QObject* parent = nullptr);
  ~BitmapConversionJob() override;

  // The profile of the compression: the quality, the resolution and the producer entry.
  static engine::ProfileDictionary profile(double imageQuality, int imageResolution);

  // Starts once; an original whose working copy is still being made is converted when it is done.
  void start();
  // Abandons the job: a running rendering ends at its next page, no signal follows.
  void stop();
  bool isStopped() const { return m_files->stopped.load(); }

  // The compressed result, once finished was signalled; the job removes it when it goes.
  QString resultPath() const { return m_files->resultPath; }
  int resolution() const { return m_resolution; }
  double imageQuality() const { return m_imageQuality; }

 Q_SIGNALS:
  // The pages are rendered; the compression runs.
  void compressing();
  void finished(const QString& resultPath);
  void failed(model::BitmapConversionJob::Failure failure, const QString& detail);

 private:
  void convert();
  void converted(const platform::Result<>& result);
  void compressed(const QStringList& writtenPaths, const std::optional<engine::EngineError>& error);
  void fail(Failure failure, const QString& detail);

  // What the work on other threads shares with the job, and keeps after the job is gone.
  struct Files {
    std::atomic<bool> stopped{false};
    QString intermediatePath;
    QString resultPath;
    void remove() const;
  };

  QPointer<OriginalPDFFile> m_original;
  std::shared_ptr<BitmapConversionEngine> m_engine;
  std::shared_ptr<Files> m_files = std::make_shared<Files>();
  int m_resolution = 0;
  double m_imageQuality = 0;
  bool m_started = false;
};

}  // namespace model
