// The error value the engine and its tools hand to their completions.
#pragma once

#include <QString>

#include <utility>

namespace engine {

// A failed job: the library's errors have an empty domain and code 401.
struct EngineError {
  QString domain;
  int code = 401;
  QString description;

  static EngineError libraryFailure(QString description) { return {QString(), 401, std::move(description)}; }
};

}  // namespace engine
