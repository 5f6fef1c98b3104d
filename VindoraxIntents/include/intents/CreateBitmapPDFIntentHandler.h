// The CreateBitmapPDF action: renders each file into a PDF of page images at the chosen
// resolution and compresses it with the chosen image quality; the result keeps the input's name.
#pragma once

#include "intents/CreateBitmapPDFIntent.h"
#include "intents/IntentEngine.h"
#include "intents/IntentHandling.h"

#include <engine/PDFCompressor.h>

namespace intents {

class CreateBitmapPDFIntentHandler : public IntentHandling {
 public:
  using Completion = std::function<void(const CreateBitmapPDFIntentResponse& response)>;

  explicit CreateBitmapPDFIntentHandler(IntentEngine engine);

  void resolveFilesForCreateBitmapPDF(const CreateBitmapPDFIntent& intent, ResolutionCompletion completion);
  // Runs on the calling thread and answers before it returns. A result is listed only when its
  // file is there; an input that cannot be converted or written is a failed input.
  void handleCreateBitmapPDF(const CreateBitmapPDFIntent& intent, Completion completion);

  // "imageQuality" quality / 100, "imageResolution" resolution, "customProducer" "PDF Vindorax 4".
  static engine::ProfileDictionary profileFor(qint64 quality, qint64 resolution);

  void resolveFiles(const Intent& intent, ResolutionCompletion completion) override;
  void handle(const Intent& intent, ResponseCompletion completion) override;

 private:
  IntentEngine m_engine;
};

}  // namespace intents
