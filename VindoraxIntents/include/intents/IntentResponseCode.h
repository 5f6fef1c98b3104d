// The outcome codes of the three intents' responses: seven values, 0 to 6, of which the actions
// answer only success (4) and failure (5).
#pragma once

#include <QString>

#include <optional>

namespace intents {

enum class IntentResponseCode : qint64 {
  unspecified = 0,  // a response nothing has answered yet
  ready = 1,
  continueInApp = 2,
  inProgress = 3,
  success = 4,
  failure = 5,
  failureRequiringAppLaunch = 6,
};

// The three intents share the definition's seven codes.
using CreateCompressedPDFIntentResponseCode = IntentResponseCode;
using RunImageExtractionIntentResponseCode = IntentResponseCode;
using CreateBitmapPDFIntentResponseCode = IntentResponseCode;

// init(rawValue:): a code for 0 to 6, nothing for every other integer.
std::optional<IntentResponseCode> responseCodeFromRawValue(qint64 rawValue);
constexpr qint64 rawValue(IntentResponseCode code) {
  return static_cast<qint64>(code);
}
// The code's name as written above ("success").
QString responseCodeName(IntentResponseCode code);

}  // namespace intents
