// The image-list tool: has the optimiser library write the list of a document's images into a
// text file (a header line, then one comma-separated line per image, field 7 its resolution).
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

class PDFImageListCreator {
 public:
  using Completion = std::function<void(const std::optional<EngineError>& error)>;
  using OutputSink = std::function<void(const QString& line)>;

  // The one instance of the process, made on first use; it brackets the library's life.
  static PDFImageListCreator& shared();

  PDFImageListCreator();
  ~PDFImageListCreator();

  // Where callers add their list creations: at most four run at once.
  QThreadPool* listCreationQueue() const;
  void setOutputSink(OutputSink sink);  // empty restores standard output

  // Opens inputPath with password and writes its image list to listPath. The tool owns object
  // from this call on and always closes and destroys it (a null object fails at once). The
  // completion runs exactly once: with completionOnMainQueue (CompletionQueue::MainQueue) on the
  // main thread after the current event, else on this thread before the call returns. It carries
  // an error when no list was written; callers may also just look for the file.
  void createImageList(PdfOptimizeObject* object, const QString& inputPath, const QString& password,
                       Completion completion, const QString& listPath, bool completionOnMainQueue);
  // The same with a library object the tool makes itself, so callers need no library header.
  void createImageList(const QString& inputPath, const QString& password, Completion completion,
                       const QString& listPath, CompletionQueue completionQueue);

 private:
  void run(PdfOptimizeObject* object, const QString& inputPath, const QString& password,
           Completion completion, const QString& listPath, CompletionQueue completionQueue);

  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace engine
