// The image-extraction tool: has the optimiser library write every image of a document as a file
// into a folder, under names of the library's own.
#pragma once

#include "engine/EngineError.h"
#include "engine/EngineOptions.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;
struct PdfOptimizeObject;

namespace engine {

// Where the process's working directory is after an extraction.
enum class WorkingDirectory {
  OutputFolder,  // it stays in the output folder
  Restored,      // it is changed back before the next extraction can start
};

class PDFImageExtractor {
 public:
  using Completion = std::function<void(const std::optional<EngineError>& error)>;
  using OutputSink = std::function<void(const QString& line)>;

  // The one instance of the process, made on first use; it brackets the library's life.
  static PDFImageExtractor& shared();

  PDFImageExtractor();
  ~PDFImageExtractor();

  // One extraction at a time: the library writes into the process's working directory.
  QThreadPool* extractionQueue() const;
  void setOutputSink(OutputSink sink);  // empty restores standard output

  // Opens inputPath with password, makes outputFolder the process's working directory (it stays
  // so afterwards) and writes the images there. The tool owns object from this call on and always
  // closes and destroys it. Extractions are serialised, also when called from several threads.
  // The completion runs exactly once: with completionOnMainQueue (CompletionQueue::MainQueue) on
  // the main thread 0.5 s after the work, else on this thread before the call returns; it carries
  // an error when the document could not be opened or the folder could not be entered. Callers
  // that must not leave the process elsewhere (and pass only absolute paths) ask for the
  // directory to be restored.
  void extractImages(PdfOptimizeObject* object, const QString& inputPath, const QString& password,
                     const QString& outputFolder, bool completionOnMainQueue, Completion completion,
                     WorkingDirectory afterwards = WorkingDirectory::OutputFolder);
  void extractImages(PdfOptimizeObject* object, const QString& inputPath, const QString& password,
                     const QString& outputFolder, CompletionQueue completionQueue, Completion completion,
                     WorkingDirectory afterwards = WorkingDirectory::OutputFolder);

  // Queues one extraction on extractionQueue with a library object of its own: the images of
  // inputPath go into outputFolder, and the process's working directory is changed back
  // afterwards. done (optional) runs on the main thread 0.5 s after the work, with the error.
  void queueExtraction(const QString& inputPath, const QString& password, const QString& outputFolder,
                       Completion done = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace engine
