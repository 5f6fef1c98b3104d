// The image-list tool: open, name the list path, process in memory, close and destroy.
#include "engine/PDFImageListCreator.h"

#include "LibraryObject.h"
#include "LinePrinter.h"

#include <platform/Log.h>
#include <platform/MainQueue.h>

#include <PdfOptimizeAPI.h>

#include <QFileInfo>
#include <QThreadPool>

namespace engine {

namespace {

// At most this many image lists are made at the same time.
constexpr int kListCreationWidth = 4;

}  // namespace

// Asks the optimiser library to write a list of a PDF's images to a file. Both createImageList
// overloads end in run, which opens the document, names the list path, has the library process in
// memory and then looks for the list file. The outcome reaches the completion as an optional
// error, through the main queue or directly on the thread that did the work. run works on the
// thread that calls it: the pool is set up and handed out here, but none of these methods starts a
// job on it.
struct PDFImageListCreator::Impl {
  QThreadPool queue;
  LinePrinter printer;
};

PDFImageListCreator& PDFImageListCreator::shared() {
  static PDFImageListCreator instance;
  return instance;
}

PDFImageListCreator::PDFImageListCreator() : m_impl(std::make_unique<Impl>()) {
  PdfOptimizeInitialize();
  m_impl->queue.setMaxThreadCount(kListCreationWidth);
}

PDFImageListCreator::~PDFImageListCreator() {
  // Jobs on the pool may still be inside the library, so they have to end before it is
  // uninitialised.
  m_impl->queue.waitForDone();
  PdfOptimizeUnInitialize();
}

QThreadPool* PDFImageListCreator::listCreationQueue() const {
  return &m_impl->queue;
}

void PDFImageListCreator::setOutputSink(OutputSink sink) {
  m_impl->printer.setSink(std::move(sink));
}

void PDFImageListCreator::createImageList(PdfOptimizeObject* object, const QString& inputPath,
                                          const QString& password, Completion completion,
                                          const QString& listPath, bool completionOnMainQueue) {
  run(object, inputPath, password, std::move(completion), listPath,
      completionOnMainQueue ? CompletionQueue::MainQueue : CompletionQueue::WorkingThread);
}

void PDFImageListCreator::createImageList(const QString& inputPath, const QString& password,
                                          Completion completion, const QString& listPath,
                                          CompletionQueue completionQueue) {
  run(PdfOptimizeCreateObject(), inputPath, password, std::move(completion), listPath, completionQueue);
}

void PDFImageListCreator::run(PdfOptimizeObject* object, const QString& inputPath, const QString& password,
                              Completion completion, const QString& listPath,
                              CompletionQueue completionQueue) {
  std::optional<EngineError> error;
  {
    // The wrapper lives only inside these braces, so the document is let go before the completion
    // runs.
    LibraryObject document(object);
    if (!document) {
      error = EngineError::libraryFailure(
          QStringLiteral("The optimiser library could not make a document object."));
    } else if (!PdfOptimizeOpenA(document.get(), inputPath.toUtf8().constData(),
                                 password.toUtf8().constData())) {
      const QString message = document.errorMessage();
      if (!message.isEmpty()) {
        m_impl->printer.logAndPrint(QStringLiteral("ERROR: # age45W - errorMessage: ") + message);
      }
      error = EngineError::libraryFailure(
          message.isEmpty() ? QStringLiteral("The file could not be opened as a PDF document.") : message);
    } else {
      // The list path has to be named first, because the processing call below is what does the
      // work.
      PdfOptimizeListImagesA(document.get(), listPath.toUtf8().constData());
      PdfOptimizeSaveInMemory(document.get());
      if (!QFileInfo::exists(listPath)) {
        const QString message = document.errorMessage();
        error = EngineError::libraryFailure(
            message.isEmpty() ? QStringLiteral("The image list could not be written.") : message);
      }
    }
  }
  // An empty completion is allowed; the outcome is then dropped, apart from the line printed for a
  // failed open.
  if (!completion) return;
  // The queued lambda outlives this call, so it owns the completion and a copy of the error.
  if (completionQueue == CompletionQueue::MainQueue)
    platform::MainQueue::async([completion = std::move(completion), error] { completion(error); });
  else
    completion(error);
}

}  // namespace engine
