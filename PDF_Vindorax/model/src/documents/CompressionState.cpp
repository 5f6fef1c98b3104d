// Raw values and descriptions of the compression states.
#include "model/documents/CompressionState.h"

namespace model {

// The cast is reached only for the listed values -1 to 3; any other number, such as 4, gives
// nullopt. A new state needs its raw value listed here too, or it is turned away.
std::optional<CompressionState> compressionStateFromRawValue(int rawValue) {
  switch (rawValue) {
    case -1:
    case 0:
    case 1:
    case 2:
    case 3:
      return static_cast<CompressionState>(rawValue);
    default:
      return std::nullopt;
  }
}

QString caseName(CompressionState state) {
  switch (state) {
    case CompressionState::waitingForCompressionToBegin:
      return QStringLiteral("waitingForCompressionToBegin");
    case CompressionState::passwordProtected:
      return QStringLiteral("passwordProtected");
    case CompressionState::compressing:
      return QStringLiteral("compressing");
    case CompressionState::failed:
      return QStringLiteral("failed");
    case CompressionState::successful:
      return QStringLiteral("successful");
  }
  // Reached only when the argument holds a value outside the five cases, which an unchecked cast
  // can produce.
  return QString();
}

QString debugDescription(CompressionState state) {
  return QStringLiteral("CompressionState: ") + caseName(state);
}

}  // namespace model
