// The exit status of a pdvx run: the one place the tool's status codes are defined.
#pragma once

namespace pdvx {

enum class ExitStatus : int {
  // Every input was handled: its result was written, or it was not smaller and left as it was.
  // Also the status of the help text.
  Success = 0,
  // At least one compression failed (the engine reported an error).
  CompressionFailed = 1,
  // The arguments could not be used: no input, no PDF in the folders, a bad "--output", an
  // output folder that cannot be made, an unreadable profile file. Nothing was compressed.
  ArgumentError = 2,
};

constexpr int toInt(ExitStatus status) {
  return static_cast<int>(status);
}

}  // namespace pdvx
