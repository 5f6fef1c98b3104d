// The image-extraction tool: open, enter the output folder, process in memory, close and destroy.
#include "engine/PDFImageExtractor.h"

#include "LibraryObject.h"
#include "LinePrinter.h"

#include <platform/Log.h>
#include <platform/MainQueue.h>

#include <PdfOptimizeAPI.h>

#include <QDir>
#include <QMutex>
#include <QThreadPool>

namespace engine {

namespace {

// A flagged completion reaches the main thread this long after the work.
constexpr double kCompletionDelaySeconds = 0.5;

// The working directory belongs to the whole process: one extraction at a time, whichever
// instance or thread runs it.
QMutex& workingDirectoryMutex() {
  static QMutex mutex;
  return mutex;
}

}  // namespace

struct PDFImageExtractor::Impl {
  QThreadPool queue;
  LinePrinter printer;
};

PDFImageExtractor& PDFImageExtractor::shared() {
  static PDFImageExtractor instance;
  return instance;
}

PDFImageExtractor::PDFImageExtractor() : m_impl(std::make_unique<Impl>()) {
  PdfOptimizeInitialize();
  m_impl->queue.setMaxThreadCount(1);
}

PDFImageExtractor::~PDFImageExtractor() {
  m_impl->queue.waitForDone();
  PdfOptimizeUnInitialize();
}

QThreadPool* PDFImageExtractor::extractionQueue() const {
  return &m_impl->queue;
}

void PDFImageExtractor::setOutputSink(OutputSink sink) {
  m_impl->printer.setSink(std::move(sink));
}

void PDFImageExtractor::extractImages(PdfOptimizeObject* object, const QString& inputPath,
                                      const QString& password, const QString& outputFolder,
                                      bool completionOnMainQueue, Completion completion,
                                      WorkingDirectory afterwards) {
  extractImages(object, inputPath, password, outputFolder,
                completionOnMainQueue ? CompletionQueue::MainQueue : CompletionQueue::WorkingThread,
                std::move(completion), afterwards);
}

void PDFImageExtractor::extractImages(PdfOptimizeObject* object, const QString& inputPath,
                                      const QString& password, const QString& outputFolder,
                                      CompletionQueue completionQueue, Completion completion,
                                      WorkingDirectory afterwards) {
  std::optional<EngineError> error;
  {
    QMutexLocker lock(&workingDirectoryMutex());
    const QString previousDirectory = QDir::currentPath();
    LibraryObject document(object);
    if (!document) {
      error = EngineError::libraryFailure(
          QStringLiteral("The optimiser library could not make a document object."));
    } else {
      // A failed open is reported, and the rest runs anyway: the library then writes nothing.
      if (!PdfOptimizeOpenA(document.get(), inputPath.toUtf8().constData(), password.toUtf8().constData())) {
        const QString message = document.errorMessage();
        if (!message.isEmpty()) {
          m_impl->printer.logAndPrint(QStringLiteral("ERROR: # age45W - errorMessage: ") + message);
        }
        error = EngineError::libraryFailure(
            message.isEmpty() ? QStringLiteral("The file could not be opened as a PDF document.") : message);
      }
      // Images are written into the working directory; when the folder cannot be entered they
      // would land wherever the process happens to be, so nothing is extracted then.
      if (!QDir::setCurrent(outputFolder)) {
        error = EngineError::libraryFailure(
            QStringLiteral("The folder %1 could not be made the working directory.").arg(outputFolder));
      } else {
        PdfOptimizeSetExtractImages(document.get(), 1);
        // A write that failed (a full disk) fails the extraction; after a failed open the
        // library writes nothing and the open's error stands.
        if (!PdfOptimizeSaveInMemory(document.get()) && !error) {
          const QString message = document.errorMessage();
          error = EngineError::libraryFailure(
              message.isEmpty() ? QStringLiteral("The images could not be written.") : message);
        }
        if (afterwards == WorkingDirectory::Restored) QDir::setCurrent(previousDirectory);
      }
    }
  }
  if (!completion) return;
  if (completionQueue == CompletionQueue::MainQueue)
    platform::MainQueue::after(kCompletionDelaySeconds,
                               [completion = std::move(completion), error] { completion(error); });
  else
    completion(error);
}

void PDFImageExtractor::queueExtraction(const QString& inputPath, const QString& password,
                                        const QString& outputFolder, Completion done) {
  m_impl->queue.start([this, inputPath, password, outputFolder, done = std::move(done)]() mutable {
    extractImages(PdfOptimizeCreateObject(), inputPath, password, outputFolder, CompletionQueue::MainQueue,
                  std::move(done), WorkingDirectory::Restored);
  });
}

}  // namespace engine
