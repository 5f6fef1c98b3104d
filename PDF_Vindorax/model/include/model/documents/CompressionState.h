// The states of a compressed variant, with the raw values that bindings and the file list see.
#pragma once

#include <QString>

#include <optional>

namespace model {

enum class CompressionState : int {
  waitingForCompressionToBegin = -1,
  passwordProtected = 3,
  compressing = 0,
  failed = 1,
  successful = 2,
};

// Exactly -1, 0, 1, 2 and 3 make a state; any other value gives none.
std::optional<CompressionState> compressionStateFromRawValue(int rawValue);

inline int rawValue(CompressionState state) {
  return static_cast<int>(state);
}

// The case name, e.g. "compressing".
QString caseName(CompressionState state);

// "CompressionState: " followed by the case name.
QString debugDescription(CompressionState state);

}  // namespace model
