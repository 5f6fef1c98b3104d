// Reading a profile dictionary into library settings: key table, type rules and the strip mask.
#include "CompressionSettings.h"

#include <engine/ProfileKeys.h>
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
  // A boolean skips the range check below, which holds only while every caller's range includes 0
  // and 1.
  if (typeId == QMetaType::Bool) return value.toBool() ? 1 : 0;
  if (!platform::isNumberType(typeId)) return std::nullopt;
  long double number = 0;
  // Unsigned 64-bit values need their own read: through toLongLong the largest one would turn into
  // -1 and pass as a valid int32.
  if (typeId == QMetaType::ULongLong || typeId == QMetaType::ULong)
    number = static_cast<long double>(value.toULongLong());
  else if (typeId == QMetaType::Double || typeId == QMetaType::Float)
    number = value.toDouble();
  else
    number = static_cast<long double>(value.toLongLong());
  // Lets 2.0 through as 2 and refuses 2.5, NaN and the infinities, so together with the range
  // check the callers' integer casts are always defined.
  if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
  if (number < low || number > high) return std::nullopt;
  return number;
}

}  // namespace

// For example 1e39, above the float maximum of about 3.4e38, gives infinity, which fromProfile
// then clamps when it computes the quality.
float toFloat(double value) {
  // A double beyond the float range becomes an infinity, as a narrowing to float does on
  // IEEE machines; the cast itself would be undefined for it.
  if (value > static_cast<double>(std::numeric_limits<float>::max()))
    return std::numeric_limits<float>::infinity();
  if (value < -static_cast<double>(std::numeric_limits<float>::max()))
    return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// Unlike the integer reads this one keeps fractions, so 0.75 stays 0.75. NaN and infinities count
// as missing, so callers get a finite value or none.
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

// A value outside the range is missing and does not wrap: -1 and 4294967296 both give nothing.
std::optional<uint32_t> uint32(const QVariant& value) {
  const auto n = wholeNumber(value, 0, std::numeric_limits<uint32_t>::max());
  if (!n) return std::nullopt;
  return static_cast<uint32_t>(*n);
}

// Only 0 and 1 count besides real booleans. A 2 is not taken as true but as missing, so flag falls
// back to the new profile's value.
std::optional<bool> boolean(const QVariant& value) {
  const auto n = wholeNumber(value, 0, 1);
  if (!n) return std::nullopt;
  return *n != 0;
}

// Tests the stored type, not whether a conversion exists, so a number is not turned into text.
std::optional<QString> text(const QVariant& value) {
  if (value.metaType().id() != QMetaType::QString) return std::nullopt;
  return value.toString();
}

}  // namespace profilevalue

namespace {

using Key = ProfileKey;

// Each key owns one distinct bit, so the flags combine by OR: stripThreads and stripThumbnails
// together give 1 + 16 = 17. The mask reaches PdfOptimizeSetStrip unchanged, so these values must
// stay those the library expects.
struct StripBit {
  Key key;
  uint32_t bit;
};

constexpr StripBit kStripBits[] = {
    {Key::stripThreads, 1},
    {Key::stripMetadata, 2},
    {Key::stripPieceInfo, 4},
    {Key::stripDocumentStructureTree, 8},
    {Key::stripThumbnails, 16},
    {Key::stripSpiderInfo, 32},
    {Key::stripAlternateImages, 64},
    {Key::stripAndFlattenFormFields, 128},
    {Key::stripAndFlattenLinkAnnotations, 256},
    {Key::stripAndFlattenAnnotationsExceptFormFieldsAndLinks, 512},
    {Key::stripTheDocumentOutputIntents, 1024},
};

// Information entries a profile may replace, in the order the library receives them.
struct ReplaceableEntry {
  // removeKey decides whether the entry is touched at all; customKey is read only when it is true.
  // An empty custom text still produces an entry, with an empty value.
  Key removeKey;
  Key customKey;
  const char* entry;
};

constexpr ReplaceableEntry kReplaceableEntries[] = {
    {Key::removeAuthor, Key::customAuthor, "Author"},
    {Key::removeSubject, Key::customSubject, "Subject"},
    {Key::removeTitle, Key::customTitle, "Title"},
    {Key::removeKeywords, Key::customKeywords, "Keywords"},
    {Key::removeCreator, Key::customCreator, "Creator"},
};

const QString kDefaultProducer = QStringLiteral("PDF Vindorax 4");

QVariant valueOf(const ProfileDictionary& profile, Key key) {
  return profile.value(profileKeyName(key));
}

// Each read takes a missing key, or a value of the wrong type, as the value of a new profile.
bool flag(const ProfileDictionary& profile, Key key) {
  return profilevalue::boolean(valueOf(profile, key)).value_or(newProfileValue(key).toBool());
}

int32_t integer(const ProfileDictionary& profile, Key key) {
  return profilevalue::int32(valueOf(profile, key)).value_or(newProfileValue(key).toInt());
}

QString text(const ProfileDictionary& profile, Key key) {
  return profilevalue::text(valueOf(profile, key)).value_or(newProfileValue(key).toString());
}

}  // namespace

// Both keys must be readable as booleans; one alone gives no date handling, and no new-profile
// value fills the gap as it does in flag. The job then sets neither date entries nor file dates.
std::optional<DateHandling> CompressionSettings::dateHandling(const ProfileDictionary& profile) {
  const auto both = profilevalue::boolean(valueOf(profile, Key::updateModificationAndCreationDate));
  const auto modification = profilevalue::boolean(valueOf(profile, Key::updateModificationDate));
  if (!both || !modification) return std::nullopt;
  return DateHandling{*both, *modification};
}

platform::Result<CompressionSettings> CompressionSettings::fromProfile(const ProfileDictionary& profile) {
  // Quality and resolution have no fallback to a new profile's value, so these two reads can fail
  // the whole profile. A boolean still passes as a number: true reads as 1.0, which becomes 100
  // percent.
  const auto quality = profilevalue::number(valueOf(profile, Key::imageQuality));
  if (!quality)
    return platform::Result<CompressionSettings>::failure(
        QStringLiteral("The compression profile has no numeric value for imageQuality."));
  const auto resolution = profilevalue::number(valueOf(profile, Key::imageResolution));
  if (!resolution)
    return platform::Result<CompressionSettings>::failure(
        QStringLiteral("The compression profile has no numeric value for imageResolution."));

  CompressionSettings s;
  // Percent as a 32-bit float, truncated toward zero; values beyond the integer range are clamped.
  const float percent = std::trunc(profilevalue::toFloat(*quality) * 100.0f);
  // A quality of 0.755 becomes 75.5 and is cut to 75. The limits are compared as floats, where
  // 2147483647 rounds up to 2147483648, so every value that would overflow the cast is caught by
  // one of the first two branches.
  if (percent >= 2147483647.0f)
    s.imageQuality = std::numeric_limits<int32_t>::max();
  else if (percent <= -2147483648.0f)
    s.imageQuality = std::numeric_limits<int32_t>::min();
  else
    s.imageQuality = static_cast<int32_t>(percent);
  s.imageResolution = profilevalue::toFloat(*resolution);

  // Read as unsigned rather than through integer, so values above 2147483647 are kept.
  s.colorConversion = profilevalue::uint32(valueOf(profile, Key::colorConversion))
                          .value_or(newProfileValue(Key::colorConversion).toUInt());
  // The switches below are passed on as integers, not reduced to 0 or 1: true gives 1, 3 stays 3,
  // and 0.5 is not whole, so the new profile's value is used.
  s.clipImages = integer(profile, Key::clipImages);
  s.reduceColorComplexity = integer(profile, Key::reduceColorComplexity);
  s.forceRecompression = integer(profile, Key::forceRecompression);
  s.convertToCFF = integer(profile, Key::convertToCFF);
  s.mergeEmbeddedFonts = integer(profile, Key::mergeEmbeddedFonts);
  s.removeStandardFonts = integer(profile, Key::removeStandardFonts);
  s.subsetFonts = integer(profile, Key::subsetFonts);
  s.optimizeResources = integer(profile, Key::optimizeResources);
  s.removeRedundantObjects = integer(profile, Key::removeRedundantObjects);

  for (const ReplaceableEntry& e : kReplaceableEntries) {
    if (flag(profile, e.removeKey))
      s.infoEntries.emplace_back(QByteArray(e.entry), text(profile, e.customKey).toUtf8());
  }
  // Producer is set for every profile, unlike the entries above. Without removeProducer it is the
  // default, with it the custom text, and an empty custom text becomes a dash so that the entry is
  // never empty.
  QString producer = kDefaultProducer;
  if (flag(profile, Key::removeProducer)) {
    producer = text(profile, Key::customProducer);
    if (producer.isEmpty()) producer = QStringLiteral("-");
  }
  s.infoEntries.emplace_back(QByteArrayLiteral("Producer"), producer.toUtf8());

  s.dates = dateHandling(profile);

  for (const StripBit& b : kStripBits) {
    if (flag(profile, b.key)) s.stripMask |= b.bit;
  }
  s.removeAllImages = flag(profile, Key::removeAllImages);
  return platform::Result<CompressionSettings>::success(std::move(s));
}

}  // namespace engine
