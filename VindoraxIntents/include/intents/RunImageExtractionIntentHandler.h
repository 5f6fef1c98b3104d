// The RunImageExtraction action: writes the images of each file into a folder of its own and
// answers with all of them, input by input.
#pragma once

#include "intents/IntentEngine.h"
#include "intents/IntentHandling.h"
#include "intents/RunImageExtractionIntent.h"

namespace intents {

class RunImageExtractionIntentHandler : public IntentHandling {
 public:
  using Completion = std::function<void(const RunImageExtractionIntentResponse& response)>;

  explicit RunImageExtractionIntentHandler(IntentEngine engine);

  void resolveFilesForRunImageExtraction(const RunImageExtractionIntent& intent,
                                         ResolutionCompletion completion);
  // Runs on the calling thread and answers before it returns. Success needs at least one image
  // and no failed input; a file that cannot be opened is a failed input, and its folder adds
  // nothing.
  void handleRunImageExtraction(const RunImageExtractionIntent& intent, Completion completion);

  void resolveFiles(const Intent& intent, ResolutionCompletion completion) override;
  void handle(const Intent& intent, ResponseCompletion completion) override;

 private:
  IntentEngine m_engine;
};

}  // namespace intents
