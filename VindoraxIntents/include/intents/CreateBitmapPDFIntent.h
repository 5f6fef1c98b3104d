// The CreateBitmapPDF intent (turn PDF files into PDF files of page images) and its response.
#pragma once

#include "intents/Intent.h"
#include "intents/IntentResponse.h"

namespace intents {

class CreateBitmapPDFIntent : public ImageSettingsIntent {
 public:
  QString name() const override { return QStringLiteral("CreateBitmapPDF"); }
};

class CreateBitmapPDFIntentResponse : public IntentResponse {
 public:
  using IntentResponse::IntentResponse;
  // Code 4 with the given files (also an empty list).
  static CreateBitmapPDFIntentResponse success(QList<IntentFile> files) {
    return successResponse<CreateBitmapPDFIntentResponse>(std::move(files));
  }
};

}  // namespace intents
