// The principal class of the intents: hands each request to a new handler of its intent's class.
#pragma once

#include "intents/IntentEngine.h"
#include "intents/IntentHandling.h"

#include <memory>

namespace intents {

class IntentHandler {
 public:
  explicit IntentHandler(IntentEngine engine = {});

  // A new handler for every call: CreateCompressedPDF, RunImageExtraction or CreateBitmapPDF.
  // Any other intent gets none, with the line "Unhandled intent type: " and its description in
  // the log; the host answers it as a failure. Any thread.
  std::shared_ptr<IntentHandling> handlerForIntent(const Intent& intent) const;

 private:
  IntentEngine m_engine;
};

}  // namespace intents
