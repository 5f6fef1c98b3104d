// The CreateCompressedPDF action: compresses the files with the chosen image quality and
// resolution, each result in a folder of its own, and adds every reported pair of sizes to the
// shared statistics of the application group.
#pragma once

#include "intents/CreateCompressedPDFIntent.h"
#include "intents/IntentEngine.h"
#include "intents/IntentHandling.h"

#include <engine/ProfileRun.h>

#include <memory>

namespace intents {

class CreateCompressedPDFIntentHandler
    : public IntentHandling,
      public std::enable_shared_from_this<CreateCompressedPDFIntentHandler> {
 public:
  using Completion = std::function<void(const CreateCompressedPDFIntentResponse& response)>;

  explicit CreateCompressedPDFIntentHandler(IntentEngine engine);

  void resolveFilesForCreateCompressedPDF(const CreateCompressedPDFIntent& intent,
                                          ResolutionCompletion completion);
  // Returns once the engine has the files; the answer comes once the last input has reported, on
  // the thread of that report. The handler must be owned by a shared_ptr (it keeps itself alive
  // until the answer).
  void handleCreateCompressedPDF(const CreateCompressedPDFIntent& intent, Completion completion);

  // Adds one input's size and its result's size (bytes, fractions dropped) to the totals in the
  // group suite, under its lock. A failure is logged; the answer does not depend on it.
  virtual void recordCompressionStatistics(double originalSize, double compressedSize);

  // The profile of a request: "imageQuality" quality / 100, "imageResolution" resolution, and
  // "customProducer" "PDF Vindorax 4 Shortcuts Action".
  static engine::ProfileDictionary profileFor(qint64 quality, qint64 resolution);

  void resolveFiles(const Intent& intent, ResolutionCompletion completion) override;
  void handle(const Intent& intent, ResponseCompletion completion) override;

 private:
  IntentEngine m_engine;
};

}  // namespace intents
