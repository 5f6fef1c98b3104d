// The CreateCompressedPDF intent (compress PDF files with an image quality and resolution) and its response.
#pragma once

#include "intents/Intent.h"
#include "intents/IntentResponse.h"

namespace intents {

class CreateCompressedPDFIntent : public ImageSettingsIntent {
 public:
  QString name() const override { return QStringLiteral("CreateCompressedPDF"); }
};

class CreateCompressedPDFIntentResponse : public IntentResponse {
 public:
  using IntentResponse::IntentResponse;
  // Code 4 with the given files (also an empty list).
  static CreateCompressedPDFIntentResponse success(QList<IntentFile> files) {
    return successResponse<CreateCompressedPDFIntentResponse>(std::move(files));
  }
};

}  // namespace intents
