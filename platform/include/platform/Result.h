// The outcome of an operation that can fail: its value, or why there is none, as a message for
// the user and the log. Result<> stands for operations that have no value, only success.
#pragma once

#include <QString>

#include <utility>

namespace platform {

template <typename T = void>
struct Result {
  bool ok = false;
  QString error;  // why it failed; empty on success
  T value{};      // meaningful only when ok

  explicit operator bool() const { return ok; }
  static Result success(T value) { return {true, QString(), std::move(value)}; }
  static Result failure(QString message) { return {false, std::move(message), T{}}; }
};

template <>
struct Result<void> {
  bool ok = false;
  QString error;

  explicit operator bool() const { return ok; }
  static Result success() { return {true, QString()}; }
  static Result failure(QString message) { return {false, std::move(message)}; }
};

}  // namespace platform
