// The library settings a profile dictionary selects, read once with the engine's type rules.
#pragma once

#include "engine/PDFCompressor.h"

#include <platform/Result.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace engine {

// Which dates a compression touches; present only when both date keys are booleans.
struct DateHandling {
  bool updateModificationAndCreationDate = false;
  bool updateModificationDate = false;
};

struct CompressionSettings {
  int32_t imageQuality = 0;  // percent
  float imageResolution = 0;
  uint32_t colorConversion = 0;
  int32_t clipImages = 1;
  int32_t reduceColorComplexity = 1;
  int32_t forceRecompression = 0;
  int32_t convertToCFF = 1;
  int32_t mergeEmbeddedFonts = 1;
  int32_t removeStandardFonts = 0;
  int32_t subsetFonts = 1;
  int32_t optimizeResources = 1;
  int32_t removeRedundantObjects = 1;
  // Information entries in the order they are handed to the library (key, UTF-8 value).
  std::vector<std::pair<QByteArray, QByteArray>> infoEntries;
  std::optional<DateHandling> dates;
  uint32_t stripMask = 0;
  bool removeAllImages = false;

  // Reads a non-empty profile. Unknown keys are ignored; a value of the wrong type counts as
  // missing. Only a missing or non-numeric imageQuality or imageResolution is an error.
  static platform::Result<CompressionSettings> fromProfile(const ProfileDictionary& profile);

  // The date keys alone (an empty profile has none).
  static std::optional<DateHandling> dateHandling(const ProfileDictionary& profile);
};

// The typed reads of profile values: a boolean reads as 0 or 1 where a number is asked for, a
// number 0 or 1 reads as a boolean, an integer must be whole and in range; anything else is
// missing.
namespace profilevalue {
std::optional<double> number(const QVariant& value);
// The 32-bit float the library takes; values beyond its range become infinities.
float toFloat(double value);
std::optional<int32_t> int32(const QVariant& value);
std::optional<uint32_t> uint32(const QVariant& value);
std::optional<bool> boolean(const QVariant& value);
std::optional<QString> text(const QVariant& value);
}  // namespace profilevalue

}  // namespace engine
