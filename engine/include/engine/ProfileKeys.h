// The keys of a profile dictionary: the one table of their names, the types a stored profile
// keeps them in, and the values of a new profile.
#pragma once

#include <QLatin1String>
#include <QString>
#include <QVariant>

// X(name, Name, type, value of a new profile), in the order of the stored entity's attributes
// (the model adds its "title" after them). type is one of Boolean, UnsignedInteger32, Integer64,
// Float and String. The engine reads a missing key as the value of a new profile, so a profile and
// a dictionary without that key compress alike; only imageQuality and imageResolution must be
// there. The model's profile attributes and CompressionProfile's properties are generated from
// this table.
#define VINDORAX_PROFILE_KEYS(X)                                                                            \
  X(hasBeenCreatedByApp, HasBeenCreatedByApp, Boolean, false)                                               \
  X(clipImages, ClipImages, Boolean, true)                                                                  \
  X(colorConversion, ColorConversion, UnsignedInteger32, 0u)                                                \
  X(convertToCFF, ConvertToCFF, Boolean, true)                                                              \
  X(forceRecompression, ForceRecompression, Boolean, false)                                                 \
  X(imageQuality, ImageQuality, Float, 0.6f)                                                                \
  X(imageResolution, ImageResolution, Float, 150.0f)                                                        \
  X(reduceColorComplexity, ReduceColorComplexity, Boolean, true)                                            \
  X(uuid, Uuid, String, QString())                                                                          \
  X(mergeEmbeddedFonts, MergeEmbeddedFonts, Boolean, true)                                                  \
  X(removeStandardFonts, RemoveStandardFonts, Boolean, false)                                               \
  X(subsetFonts, SubsetFonts, Boolean, true)                                                                \
  X(optimizeResources, OptimizeResources, Boolean, true)                                                    \
  X(removeRedundantObjects, RemoveRedundantObjects, Boolean, true)                                          \
  X(stripDocumentStructureTree, StripDocumentStructureTree, Boolean, false)                                 \
  X(stripThumbnails, StripThumbnails, Boolean, false)                                                       \
  X(stripSpiderInfo, StripSpiderInfo, Boolean, false)                                                       \
  X(stripAlternateImages, StripAlternateImages, Boolean, true)                                              \
  X(stripAndFlattenFormFields, StripAndFlattenFormFields, Boolean, false)                                   \
  X(stripAndFlattenLinkAnnotations, StripAndFlattenLinkAnnotations, Boolean, false)                         \
  X(stripAndFlattenAnnotationsExceptFormFieldsAndLinks, StripAndFlattenAnnotationsExceptFormFieldsAndLinks, \
    Boolean, false)                                                                                         \
  X(stripTheDocumentOutputIntents, StripTheDocumentOutputIntents, Boolean, false)                           \
  X(stripMetadata, StripMetadata, Boolean, false)                                                           \
  X(stripPieceInfo, StripPieceInfo, Boolean, true)                                                          \
  X(stripThreads, StripThreads, Boolean, false)                                                             \
  X(removeSubject, RemoveSubject, Boolean, false)                                                           \
  X(removeTitle, RemoveTitle, Boolean, false)                                                               \
  X(removeAuthor, RemoveAuthor, Boolean, false)                                                             \
  X(removeKeywords, RemoveKeywords, Boolean, false)                                                         \
  X(removeAllImages, RemoveAllImages, Boolean, false)                                                       \
  X(removeCreator, RemoveCreator, Boolean, false)                                                           \
  X(removeProducer, RemoveProducer, Boolean, false)                                                         \
  X(rank, Rank, Integer64, qint64{0})                                                                       \
  X(customAuthor, CustomAuthor, String, QString(QLatin1String("")))                                         \
  X(customCreator, CustomCreator, String, QString(QLatin1String("")))                                       \
  X(customKeywords, CustomKeywords, String, QString(QLatin1String("")))                                     \
  X(customProducer, CustomProducer, String, QString(QLatin1String("")))                                     \
  X(customSubject, CustomSubject, String, QString(QLatin1String("")))                                       \
  X(customTitle, CustomTitle, String, QString(QLatin1String("")))                                           \
  X(updateModificationAndCreationDate, UpdateModificationAndCreationDate, Boolean, false)                   \
  X(updateModificationDate, UpdateModificationDate, Boolean, false)

// The C++ type a stored profile keeps a value of each table type in.
#define VINDORAX_PROFILE_TYPE_Boolean bool
#define VINDORAX_PROFILE_TYPE_UnsignedInteger32 uint
#define VINDORAX_PROFILE_TYPE_Integer64 qint64
#define VINDORAX_PROFILE_TYPE_Float float
#define VINDORAX_PROFILE_TYPE_String QString
#define VINDORAX_PROFILE_TYPE(type) VINDORAX_PROFILE_TYPE_##type

namespace engine {

enum class ProfileKey : int {
#define VINDORAX_PROFILE_KEY(name, Name, type, value) name,
  VINDORAX_PROFILE_KEYS(VINDORAX_PROFILE_KEY)
#undef VINDORAX_PROFILE_KEY
};

inline constexpr int profileKeyCount = 0
#define VINDORAX_PROFILE_KEY(name, Name, type, value) +1
    VINDORAX_PROFILE_KEYS(VINDORAX_PROFILE_KEY)
#undef VINDORAX_PROFILE_KEY
    ;

QLatin1String profileKeyName(ProfileKey key);

// The value of a new profile, in the type a stored profile keeps it in. The replacement texts
// start empty rather than without a value: a property list cannot hold "no value".
QVariant newProfileValue(ProfileKey key);

}  // namespace engine
