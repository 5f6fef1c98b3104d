// Conversions of the response codes.
#include "intents/IntentResponseCode.h"

namespace intents {

// Converts raw numbers to response codes and codes to the names used in the JSON. The range is
// checked before the cast, so -1 and 7 give no code while 0 to 6 pass; the bounds must stay in
// step with the enumeration.
std::optional<IntentResponseCode> responseCodeFromRawValue(qint64 rawValue) {
  if (rawValue < 0 || rawValue > 6) return std::nullopt;
  return static_cast<IntentResponseCode>(rawValue);
}

QString responseCodeName(IntentResponseCode code) {
  // There is no default case, which lets a compiler warn when a new code has no name here.
  switch (code) {
    case IntentResponseCode::unspecified:
      return QStringLiteral("unspecified");
    case IntentResponseCode::ready:
      return QStringLiteral("ready");
    case IntentResponseCode::continueInApp:
      return QStringLiteral("continueInApp");
    case IntentResponseCode::inProgress:
      return QStringLiteral("inProgress");
    case IntentResponseCode::success:
      return QStringLiteral("success");
    case IntentResponseCode::failure:
      return QStringLiteral("failure");
    case IntentResponseCode::failureRequiringAppLaunch:
      return QStringLiteral("failureRequiringAppLaunch");
  }
  // Reached only by a value outside the listed codes, which then has an empty name.
  return QString();
}

}  // namespace intents
