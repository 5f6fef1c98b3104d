// The one result type of the optimiser's internals: a value, or the reason there is none. Nothing
// below the C interface reports a failure by throwing across a part's boundary.
#pragma once

#include <string>
#include <utility>

namespace pdfopt {

// `error` is empty on success. On failure `value` is default-constructed unless a function
// documents that it keeps a partial result there.
template <typename T>
struct Result {
  T value{};
  std::string error;

  bool ok() const { return error.empty(); }

  static Result success(T v) { return Result{std::move(v), {}}; }
  static Result failure(std::string message) {
    return Result{T{}, message.empty() ? std::string("failed") : std::move(message)};
  }
};

// A step that gives nothing back but may fail.
template <>
struct Result<void> {
  std::string error;

  bool ok() const { return error.empty(); }

  static Result success() { return Result{}; }
  static Result failure(std::string message) {
    return Result{message.empty() ? std::string("failed") : std::move(message)};
  }
};

}  // namespace pdfopt
