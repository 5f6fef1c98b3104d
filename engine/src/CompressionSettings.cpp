// Reading a profile dictionary into library settings: key table, type rules and the strip mask.
#include "CompressionSettings.h"

#include <platform/NumberTypes.h>

#include <QMetaType>

#include <cmath>
#include <limits>

namespace engine {

namespace profilevalue {

namespace {

// A whole number in [low, high], from a boolean or a number.
std::optional<long double> wholeNumber(const QVariant& value, long double low, long double high) {
  const int typeId = value.metaType().id();
  if (typeId == QMetaType::Bool) return value.toBool() ? 1 : 0;
  if (!platform::isNumberType(typeId)) return std::nullopt;
  long double number = 0;
  if (typeId == QMetaType::ULongLong || typeId == QMetaType::ULong)
    number = static_cast<long double>(value.toULongLong());
  else if (typeId == QMetaType::Double || typeId == QMetaType::Float)
    number = value.toDouble();
  else
    number = static_cast<long double>(value.toLongLong());
  if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
  if (number < low || number > high) return std::nullopt;
  return number;
}

}  // namespace

float toFloat(double value) {
  // A double beyond the float range becomes an infinity, as a narrowing to float does on
  // IEEE machines; the cast itself would be undefined for it.
  if (value > static_cast<double>(std::numeric_limits<float>::max()))
    return std::numeric_limits<float>::infinity();
  if (value < -static_cast<double>(std::numeric_limits<float>::max()))
    return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

std::optional<double> number(const QVariant& value) {
  const int typeId = value.metaType().id();
  if (typeId == QMetaType::Bool) return value.toBool() ? 1.0 : 0.0;
  if (!platform::isNumberType(typeId)) return std::nullopt;
  const double result = value.toDouble();
  if (!std::isfinite(result)) return std::nullopt;
  return result;
}

std::optional<int32_t> int32(const QVariant& value) {
  const auto n = wholeNumber(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  if (!n) return std::nullopt;
  return static_cast<int32_t>(*n);
}

std::optional<uint32_t> uint32(const QVariant& value) {
  const auto n = wholeNumber(value, 0, std::numeric_limits<uint32_t>::max());
  if (!n) return std::nullopt;
  return static_cast<uint32_t>(*n);
}

std::optional<bool> boolean(const QVariant& value) {
  const auto n = wholeNumber(value, 0, 1);
  if (!n) return std::nullopt;
  return *n != 0;
}

std::optional<QString> text(const QVariant& value) {
  if (value.metaType().id() != QMetaType::QString) return std::nullopt;
  return value.toString();
}

}  // namespace profilevalue

namespace {

struct StripBit {
  const char* key;
  uint32_t bit;
  bool setByDefault;
};

constexpr StripBit kStripBits[] = {
    {"stripThreads", 1, false},
    {"stripMetadata", 2, false},
    {"stripPieceInfo", 4, true},
    {"stripDocumentStructureTree", 8, false},
    {"stripThumbnails", 16, false},
    {"stripSpiderInfo", 32, false},
    {"stripAlternateImages", 64, true},
    {"stripAndFlattenFormFields", 128, false},
    {"stripAndFlattenLinkAnnotations", 256, false},
    {"stripAndFlattenAnnotationsExceptFormFieldsAndLinks", 512, false},
    {"stripTheDocumentOutputIntents", 1024, false},
};

// Information entries a profile may replace, in the order the library receives them.
struct ReplaceableEntry {
  const char* removeKey;
  const char* customKey;
  const char* entry;
};

constexpr ReplaceableEntry kReplaceableEntries[] = {
    {"removeAuthor", "customAuthor", "Author"},    {"removeSubject", "customSubject", "Subject"},
    {"removeTitle", "customTitle", "Title"},       {"removeKeywords", "customKeywords", "Keywords"},
    {"removeCreator", "customCreator", "Creator"},
};

const QString kDefaultProducer = QStringLiteral("PDF Vindorax 4");

bool flag(const ProfileDictionary& profile, const char* key, bool missing) {
  return profilevalue::boolean(profile.value(QLatin1String(key))).value_or(missing);
}

int32_t integer(const ProfileDictionary& profile, const char* key, int32_t missing) {
  return profilevalue::int32(profile.value(QLatin1String(key))).value_or(missing);
}

}  // namespace

std::optional<DateHandling> CompressionSettings::dateHandling(const ProfileDictionary& profile) {
  const auto both = profilevalue::boolean(profile.value(QStringLiteral("updateModificationAndCreationDate")));
  const auto modification = profilevalue::boolean(profile.value(QStringLiteral("updateModificationDate")));
  if (!both || !modification) return std::nullopt;
  return DateHandling{*both, *modification};
}

platform::Result<CompressionSettings> CompressionSettings::fromProfile(const ProfileDictionary& profile) {
  const auto quality = profilevalue::number(profile.value(QStringLiteral("imageQuality")));
  if (!quality)
    return platform::Result<CompressionSettings>::failure(
        QStringLiteral("The compression profile has no numeric value for imageQuality."));
  const auto resolution = profilevalue::number(profile.value(QStringLiteral("imageResolution")));
  if (!resolution)
    return platform::Result<CompressionSettings>::failure(
        QStringLiteral("The compression profile has no numeric value for imageResolution."));

  CompressionSettings s;
  // Percent as a 32-bit float, truncated toward zero; values beyond the integer range are clamped.
  const float percent = std::trunc(profilevalue::toFloat(*quality) * 100.0f);
  if (percent >= 2147483647.0f)
    s.imageQuality = std::numeric_limits<int32_t>::max();
  else if (percent <= -2147483648.0f)
    s.imageQuality = std::numeric_limits<int32_t>::min();
  else
    s.imageQuality = static_cast<int32_t>(percent);
  s.imageResolution = profilevalue::toFloat(*resolution);

  s.colorConversion = profilevalue::uint32(profile.value(QStringLiteral("colorConversion"))).value_or(0);
  s.clipImages = integer(profile, "clipImages", 1);
  s.reduceColorComplexity = integer(profile, "reduceColorComplexity", 1);
  s.forceRecompression = integer(profile, "forceRecompression", 0);
  s.convertToCFF = integer(profile, "convertToCFF", 1);
  s.mergeEmbeddedFonts = integer(profile, "mergeEmbeddedFonts", 1);
  s.removeStandardFonts = integer(profile, "removeStandardFonts", 0);
  s.subsetFonts = integer(profile, "subsetFonts", 1);
  s.optimizeResources = integer(profile, "optimizeResources", 1);
  s.removeRedundantObjects = integer(profile, "removeRedundantObjects", 1);

  for (const ReplaceableEntry& e : kReplaceableEntries) {
    if (!flag(profile, e.removeKey, false)) continue;
    const QString value = profilevalue::text(profile.value(QLatin1String(e.customKey))).value_or(QString());
    s.infoEntries.emplace_back(QByteArray(e.entry), value.toUtf8());
  }
  QString producer = kDefaultProducer;
  if (flag(profile, "removeProducer", false)) {
    producer =
        profilevalue::text(profile.value(QStringLiteral("customProducer"))).value_or(QStringLiteral("-"));
    if (producer.isEmpty()) producer = QStringLiteral("-");
  }
  s.infoEntries.emplace_back(QByteArrayLiteral("Producer"), producer.toUtf8());

  s.dates = dateHandling(profile);

  for (const StripBit& b : kStripBits) {
    if (flag(profile, b.key, b.setByDefault)) s.stripMask |= b.bit;
  }
  s.removeAllImages = flag(profile, "removeAllImages", false);
  return platform::Result<CompressionSettings>::success(std::move(s));
}

}  // namespace engine
