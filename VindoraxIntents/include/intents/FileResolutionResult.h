// The answer for one value of the files parameter before an action runs.
#pragma once

#include "intents/IntentFile.h"

#include <optional>

namespace intents {

class FileResolutionResult {
 public:
  enum class Kind { Success, NeedsValue, Unsupported };

  static FileResolutionResult needsValue() { return FileResolutionResult(Kind::NeedsValue, std::nullopt); }
  static FileResolutionResult unsupported() { return FileResolutionResult(Kind::Unsupported, std::nullopt); }
  static FileResolutionResult successWithResolvedFile(const IntentFile& file) {
    return FileResolutionResult(Kind::Success, file);
  }

  Kind kind() const { return m_kind; }
  // The file itself, unchanged, for a success.
  const std::optional<IntentFile>& resolvedFile() const { return m_file; }

  bool operator==(const FileResolutionResult& other) const = default;

 private:
  FileResolutionResult(Kind kind, std::optional<IntentFile> file) : m_kind(kind), m_file(std::move(file)) {}

  Kind m_kind;
  std::optional<IntentFile> m_file;
};

}  // namespace intents
