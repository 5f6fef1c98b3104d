// The attribute table of "CompressionProfile" and the type checks every outside value goes through.
#include "model/ProfileAttributes.h"

#include <QHash>

#include <charconv>
#include <cmath>
#include <limits>

namespace model {

namespace {

using A = ProfileAttribute;
using T = AttributeType;

// attributeInfo() uses the enumerator's number as the row index, so a new attribute needs its row
// at the same position as in the enumeration. The name is the text that attributeNamed() looks up,
// and the type picks the branch in canonicalValue() and dictionaryValue().
constexpr std::array<ProfileAttributeInfo, profileAttributeCount> kAttributes{{
    {A::hasBeenCreatedByApp, "hasBeenCreatedByApp", T::Boolean},
    {A::clipImages, "clipImages", T::Boolean},
    {A::colorConversion, "colorConversion", T::UnsignedInteger32},
    {A::convertToCFF, "convertToCFF", T::Boolean},
    {A::forceRecompression, "forceRecompression", T::Boolean},
    {A::imageQuality, "imageQuality", T::Float},
    {A::imageResolution, "imageResolution", T::Float},
    {A::reduceColorComplexity, "reduceColorComplexity", T::Boolean},
    {A::uuid, "uuid", T::String},
    {A::mergeEmbeddedFonts, "mergeEmbeddedFonts", T::Boolean},
    {A::removeStandardFonts, "removeStandardFonts", T::Boolean},
    {A::subsetFonts, "subsetFonts", T::Boolean},
    {A::optimizeResources, "optimizeResources", T::Boolean},
    {A::removeRedundantObjects, "removeRedundantObjects", T::Boolean},
    {A::stripDocumentStructureTree, "stripDocumentStructureTree", T::Boolean},
    {A::stripThumbnails, "stripThumbnails", T::Boolean},
    {A::stripSpiderInfo, "stripSpiderInfo", T::Boolean},
    {A::stripAlternateImages, "stripAlternateImages", T::Boolean},
    {A::stripAndFlattenFormFields, "stripAndFlattenFormFields", T::Boolean},
    {A::stripAndFlattenLinkAnnotations, "stripAndFlattenLinkAnnotations", T::Boolean},
    {A::stripAndFlattenAnnotationsExceptFormFieldsAndLinks,
     "stripAndFlattenAnnotationsExceptFormFieldsAndLinks", T::Boolean},
    {A::stripTheDocumentOutputIntents, "stripTheDocumentOutputIntents", T::Boolean},
    {A::stripMetadata, "stripMetadata", T::Boolean},
    {A::stripPieceInfo, "stripPieceInfo", T::Boolean},
    {A::stripThreads, "stripThreads", T::Boolean},
    {A::removeSubject, "removeSubject", T::Boolean},
    {A::removeTitle, "removeTitle", T::Boolean},
    {A::removeAuthor, "removeAuthor", T::Boolean},
    {A::removeKeywords, "removeKeywords", T::Boolean},
    {A::removeAllImages, "removeAllImages", T::Boolean},
    {A::removeCreator, "removeCreator", T::Boolean},
    {A::removeProducer, "removeProducer", T::Boolean},
    {A::rank, "rank", T::Integer64},
    {A::customAuthor, "customAuthor", T::String},
    {A::customCreator, "customCreator", T::String},
    {A::customKeywords, "customKeywords", T::String},
    {A::customProducer, "customProducer", T::String},
    {A::customSubject, "customSubject", T::String},
    {A::customTitle, "customTitle", T::String},
    {A::updateModificationAndCreationDate, "updateModificationAndCreationDate", T::Boolean},
    {A::updateModificationDate, "updateModificationDate", T::Boolean},
    {A::title, "title", T::String},
}};

// Row i must hold the enumerator whose number is i. Two swapped rows would make attributeInfo()
// return the wrong name and type, so the assertion below turns that into a build error.
constexpr bool tableIsInDeclarationOrder() {
  for (int i = 0; i < profileAttributeCount; ++i) {
    if (static_cast<int>(kAttributes[i].attribute) != i) return false;
  }
  return true;
}
static_assert(tableIsInDeclarationOrder(), "the attribute table must follow the enumeration");

// Bool is left out on purpose: integerWithin() and canonicalValue() handle it on their own.
// Narrower integer types such as short are not in the list and are therefore refused.
bool isIntegerType(int typeId) {
  switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return true;
    default:
      return false;
  }
}

bool isRealType(int typeId) {
  return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

// An integer value within [minimum, maximum], or nothing.
std::optional<qint64> integerWithin(const QVariant& value, qint64 minimum, qint64 maximum) {
  const int typeId = value.typeId();
  // A Bool counts as 0 or 1 without a range test, which holds because both callers pass ranges
  // that contain 0 and 1.
  if (typeId == QMetaType::Bool) return value.toBool() ? 1 : 0;
  // Unsigned 64-bit values are compared before the cast, since 9223372036854775808 would turn
  // negative as a qint64 and could slip through a signed test. The minimum is not tested here, so
  // it must be zero or below, as it is for both callers.
  if (typeId == QMetaType::ULongLong) {
    const quint64 u = value.toULongLong();
    if (u > static_cast<quint64>(maximum)) return std::nullopt;
    return static_cast<qint64>(u);
  }
  if (!isIntegerType(typeId)) return std::nullopt;
  // The three remaining types, Int, UInt and LongLong, fit into a qint64, so this conversion loses
  // nothing.
  const qint64 v = value.toLongLong();
  if (v < minimum || v > maximum) return std::nullopt;
  return v;
}

}  // namespace

const std::array<ProfileAttributeInfo, profileAttributeCount>& profileAttributes() {
  return kAttributes;
}

// A plain index is enough because the static_assert ties the row order to the enumeration.
const ProfileAttributeInfo& attributeInfo(ProfileAttribute attribute) {
  return kAttributes[static_cast<std::size_t>(attributeIndex(attribute))];
}

QString attributeName(ProfileAttribute attribute) {
  return QString::fromLatin1(attributeInfo(attribute).name);
}

std::optional<ProfileAttribute> attributeNamed(const QString& name) {
  // The map is built once, on the first call, and then shared. The lookup is exact, so a name in
  // different letter case gives nothing.
  static const QHash<QString, ProfileAttribute> byName = [] {
    QHash<QString, ProfileAttribute> map;
    for (const auto& info : kAttributes) map.insert(QString::fromLatin1(info.name), info.attribute);
    return map;
  }();
  const auto it = byName.constFind(name);
  if (it == byName.constEnd()) return std::nullopt;
  return *it;
}

// These names are spelled out instead of being taken from the table, so a renamed row has to be
// changed here as well.
const QStringList& excludedProfileKeys() {
  static const QStringList keys{QStringLiteral("title"), QStringLiteral("uuid"),
                                QStringLiteral("hasBeenCreatedByApp"), QStringLiteral("rank")};
  return keys;
}

// The first switch holds the attributes whose start value differs from the plain zero value of
// their type or is worth fixing explicitly; the others fall through to the second switch. The
// variants carry the same types as those from canonicalValue(), because sameCanonicalValue()
// treats different types as different values.
QVariant newProfileValue(ProfileAttribute attribute) {
  switch (attribute) {
    // The engine's values for a missing key: these options are on unless a profile says otherwise.
    case A::clipImages:
    case A::reduceColorComplexity:
    case A::convertToCFF:
    case A::mergeEmbeddedFonts:
    case A::subsetFonts:
    case A::optimizeResources:
    case A::removeRedundantObjects:
    case A::stripPieceInfo:
    case A::stripAlternateImages:
      return true;
    case A::colorConversion:
      // The suffix matters: a plain 0 would make an Int variant, which would never equal the UInt
      // that canonicalValue() returns for this attribute.
      return QVariant::fromValue(0u);
    case A::rank:
      return QVariant::fromValue(qint64{0});
    // The replacement texts start empty rather than without value: a property list cannot hold
    // "no value", and the change test would have nothing to compare.
    case A::customAuthor:
    case A::customCreator:
    case A::customKeywords:
    case A::customProducer:
    case A::customSubject:
    case A::customTitle:
      return QVariant::fromValue(QString(QLatin1String("")));
    // The quality and resolution of a profile added by hand.
    case A::imageQuality:
      return QVariant::fromValue(0.6f);
    case A::imageResolution:
      return QVariant::fromValue(150.0f);
    default:
      break;
  }
  switch (attributeInfo(attribute).type) {
    case T::Boolean:
      return false;
    case T::String:
      // Of the text attributes only title and uuid get here, and they start as a null string.
      return QVariant::fromValue(QString());
    case T::UnsignedInteger32:
      return QVariant::fromValue(0u);
    case T::Integer64:
      return QVariant::fromValue(qint64{0});
    case T::Float:
      return QVariant::fromValue(0.0f);
  }
  return {};
}

// Brings an outside value to the one variant type its attribute uses, or returns nothing if that
// cannot be done faithfully. Numbers written as text, such as "1", are refused for the numeric and
// Boolean types, and an invalid variant is accepted for String alone.
std::optional<QVariant> canonicalValue(ProfileAttribute attribute, const QVariant& value) {
  const int typeId = value.typeId();
  switch (attributeInfo(attribute).type) {
    case T::Boolean: {
      if (typeId == QMetaType::Bool) return QVariant(value.toBool());
      if (isIntegerType(typeId) || isRealType(typeId)) {
        // Numbers stand for a Boolean only if they are exactly 0 or 1; 2 and 0.5 are refused
        // instead of being read as true.
        const double number = value.toDouble();
        if (number == 0.0 || number == 1.0) return QVariant(number == 1.0);
      }
      return std::nullopt;
    }
    case T::UnsignedInteger32: {
      // The range runs from 0 to 4294967295, so -1 and 4294967296 are refused and the cast below
      // cannot wrap. Real numbers are refused too, even whole ones such as 2.0.
      const auto v = integerWithin(value, 0, std::numeric_limits<quint32>::max());
      if (!v) return std::nullopt;
      return QVariant::fromValue(static_cast<uint>(*v));
    }
    case T::Integer64: {
      // With the full signed range, the one integer input that can fail is an unsigned value above
      // 9223372036854775807.
      const auto v =
          integerWithin(value, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
      if (!v) return std::nullopt;
      return QVariant::fromValue(*v);
    }
    case T::Float: {
      // Unlike the integer types, Float does not take a Bool.
      if (!isIntegerType(typeId) && !isRealType(typeId)) return std::nullopt;
      const double number = value.toDouble();
      // The test is made on the double, before narrowing, because casting a value outside the
      // float range is undefined. NaN and the infinities are refused as well.
      if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max())
        return std::nullopt;
      return QVariant::fromValue(static_cast<float>(number));
    }
    case T::String: {
      // An absent value becomes a null string, which sameCanonicalValue() keeps apart from an
      // empty one.
      if (!value.isValid()) return QVariant::fromValue(QString());
      if (typeId != QMetaType::QString) return std::nullopt;
      return QVariant::fromValue(value.toString());
    }
  }
  return std::nullopt;
}

// Expects a value that canonicalValue() has accepted, since the conversions here are not checked.
// Both integer types leave as a signed 64-bit number, so reading one back relies on
// canonicalValue() to restore the UInt.
QVariant dictionaryValue(ProfileAttribute attribute, const QVariant& canonical) {
  switch (attributeInfo(attribute).type) {
    case T::Boolean:
      return canonical.toBool();
    case T::UnsignedInteger32:
    case T::Integer64:
      return QVariant::fromValue(canonical.toLongLong());
    case T::Float: {
      // The shortest text that reads back as the same float, so 0.6f travels as 0.6 and not as
      // 0.60000002384185791.
      const float f = canonical.toFloat();
      char text[32];
      // The argument has to be the float itself: the overload for double would write the digits of
      // the widened value. The shortest text of a float fits easily into 32 characters.
      const auto written = std::to_chars(text, text + sizeof text, f);
      // The plainly widened value stays in place if the text cannot be written.
      double shortest = f;
      if (written.ec == std::errc()) std::from_chars(text, written.ptr, shortest);
      return shortest;
    }
    case T::String: {
      const QString s = canonical.toString();
      return s.isNull() ? QString(QLatin1String("")) : s;
    }
  }
  return canonical;
}

// The types are compared first because QVariant can find numbers of different types equal, such as
// 0u and a 64-bit 0. Strings get a test of their own because QString's == takes a null and an
// empty string as equal, while here they count as different.
bool sameCanonicalValue(const QVariant& a, const QVariant& b) {
  if (a.typeId() != b.typeId()) return false;
  switch (a.typeId()) {
    case QMetaType::QString: {
      const QString x = a.toString();
      const QString y = b.toString();
      return x.isNull() == y.isNull() && x == y;
    }
    default:
      return a == b;
  }
}

}  // namespace model
