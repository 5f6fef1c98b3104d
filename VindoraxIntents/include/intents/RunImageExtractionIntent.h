// The RunImageExtraction intent (write the images inside PDF files into folders) and its response.
#pragma once

#include "intents/Intent.h"
#include "intents/IntentResponse.h"

namespace intents {

class RunImageExtractionIntent : public Intent {
 public:
  QString name() const override { return QStringLiteral("RunImageExtraction"); }
};

class RunImageExtractionIntentResponse : public IntentResponse {
 public:
  using IntentResponse::IntentResponse;
  // Code 4 with the given files (also an empty list).
  static RunImageExtractionIntentResponse success(QList<IntentFile> files) {
    return successResponse<RunImageExtractionIntentResponse>(std::move(files));
  }
};

}  // namespace intents
