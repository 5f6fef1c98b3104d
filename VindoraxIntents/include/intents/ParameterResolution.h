// Resolution of the files parameter, which for the two intents with image settings also checks
// those settings: PDF files are accepted by their extension, everything else is refused.
#pragma once

#include "intents/FileResolutionResult.h"
#include "intents/Intent.h"

#include <QList>

#include <functional>
#include <optional>

namespace intents {

using ResolutionCompletion = std::function<void(const QList<FileResolutionResult>& results)>;

inline constexpr qint64 minimumImageQuality = 1;
inline constexpr qint64 maximumImageQuality = 100;
inline constexpr qint64 minimumImageResolution = 1;
inline constexpr qint64 maximumImageResolution = 1000;

// Quality, then resolution, then files: the first missing one gives one needsValue, the first out
// of range one unsupported; otherwise one result per file. The completion runs once, at once.
void resolveImageSettingsAndFiles(const ImageSettingsIntent& intent, const ResolutionCompletion& completion);
// Only the files.
void resolvePDFFiles(const Intent& intent, const ResolutionCompletion& completion);

// The parameter the checks above stop at, in their order, for a host that asks the user.
enum class IntentParameter { imageQuality, imageResolution, files };
std::optional<IntentParameter> firstMissingParameter(const Intent& intent);

}  // namespace intents
