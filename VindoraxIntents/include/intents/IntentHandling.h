// What the host calls on the handler of one request: resolve the files, then handle the intent.
// Each handler class also has the typed entry points of its intent.
#pragma once

#include "intents/Intent.h"
#include "intents/IntentResponse.h"
#include "intents/ParameterResolution.h"

#include <functional>

namespace intents {

using ResponseCompletion = std::function<void(const IntentResponse& response)>;

class IntentHandling {
 public:
  virtual ~IntentHandling() = default;

  // Both take an intent of the handler's own class (another one answers unsupported or failure).
  // The resolution answers at once; the response may come later, on any thread, exactly once.
  virtual void resolveFiles(const Intent& intent, ResolutionCompletion completion) = 0;
  virtual void handle(const Intent& intent, ResponseCompletion completion) = 0;
};

}  // namespace intents
