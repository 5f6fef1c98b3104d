// The attribute table of "CompressionProfile" and the type checks every outside value goes through.
#include "model/profiles/ProfileAttributes.h"

#include <QHash>

#include <charconv>
#include <cmath>
#include <limits>

namespace model {

namespace {

using A = ProfileAttribute;
using T = AttributeType;

// The macro turns each entry of the engine's key list into one row, taking the name both as
// enumerator and as text; the title, which is no engine key, is added at the end.
constexpr std::array<ProfileAttributeInfo, profileAttributeCount> kAttributes{{
#define VINDORAX_PROFILE_KEY(name, Name, type, value) {A::name, #name, T::type},
    VINDORAX_PROFILE_KEYS(VINDORAX_PROFILE_KEY)
#undef VINDORAX_PROFILE_KEY
        {A::title, "title", T::String},
}};

// attributeInfo uses the enumeration value as an index, so a row out of place would hand out the
// name and type of another attribute. Checking at compile time turns that into a build error.
constexpr bool tableIsInDeclarationOrder() {
  for (int i = 0; i < profileAttributeCount; ++i) {
    if (static_cast<int>(kAttributes[i].attribute) != i) return false;
  }
  return true;
}
static_assert(tableIsInDeclarationOrder(), "the attribute table must follow the enumeration");
// newProfileValue casts an attribute index straight to an engine key, which holds only while the
// title comes after all of them.
static_assert(static_cast<int>(A::title) == engine::profileKeyCount,
              "the attributes are the engine's profile keys, in their order, and the title");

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
  // A boolean skips the range check, so any range passed in has to include 0 and 1, as both ranges
  // used below do.
  if (typeId == QMetaType::Bool) return value.toBool() ? 1 : 0;
  // Handled apart because a value above the qint64 maximum would turn negative in toLongLong. The
  // minimum is not checked here, so it must not be above 0, and the maximum must not be negative.
  if (typeId == QMetaType::ULongLong) {
    const quint64 u = value.toULongLong();
    if (u > static_cast<quint64>(maximum)) return std::nullopt;
    return static_cast<qint64>(u);
  }
  if (!isIntegerType(typeId)) return std::nullopt;
  const qint64 v = value.toLongLong();
  if (v < minimum || v > maximum) return std::nullopt;
  return v;
}

}  // namespace

const std::array<ProfileAttributeInfo, profileAttributeCount>& profileAttributes() {
  return kAttributes;
}

const ProfileAttributeInfo& attributeInfo(ProfileAttribute attribute) {
  return kAttributes[static_cast<std::size_t>(attributeIndex(attribute))];
}

QString attributeName(ProfileAttribute attribute) {
  return QString::fromLatin1(attributeInfo(attribute).name);
}

// The match is exact and case-sensitive; an unknown name gives nothing, which callers use to skip
// or refuse foreign keys.
std::optional<ProfileAttribute> attributeNamed(const QString& name) {
  static const QHash<QString, ProfileAttribute> byName = [] {
    QHash<QString, ProfileAttribute> map;
    for (const auto& info : kAttributes) map.insert(QString::fromLatin1(info.name), info.attribute);
    return map;
  }();
  const auto it = byName.constFind(name);
  if (it == byName.constEnd()) return std::nullopt;
  return *it;
}

// hasUnsavedChanges passes over these keys, so a new title or rank alone does not mark a profile
// as changed.
const QStringList& excludedProfileKeys() {
  static const QStringList keys{QStringLiteral("title"), QStringLiteral("uuid"),
                                QStringLiteral("hasBeenCreatedByApp"), QStringLiteral("rank")};
  return keys;
}

QVariant newProfileValue(ProfileAttribute attribute) {
  // The null text stands for "no title yet", which CompressionProfile::title shows as untitled.
  if (attribute == A::title) return QVariant::fromValue(QString());
  return engine::newProfileValue(static_cast<engine::ProfileKey>(attributeIndex(attribute)));
}

// Brings a value into the one type its attribute is stored in, or returns nothing if it does not
// fit. Text is not parsed: the string "1" is refused for a number or a boolean. A canonical value
// passes through unchanged, so checking twice does no harm.
std::optional<QVariant> canonicalValue(ProfileAttribute attribute, const QVariant& value) {
  const int typeId = value.typeId();
  switch (attributeInfo(attribute).type) {
    case T::Boolean: {
      if (typeId == QMetaType::Bool) return QVariant(value.toBool());
      if (isIntegerType(typeId) || isRealType(typeId)) {
        const double number = value.toDouble();
        // Numbers other than 0 and 1 are refused instead of being read as true, so 2 gives
        // nothing.
        if (number == 0.0 || number == 1.0) return QVariant(number == 1.0);
      }
      return std::nullopt;
    }
    case T::UnsignedInteger32: {
      // 4294967295 is the largest value accepted; 4294967296 and -1 are refused, not wrapped by
      // the cast below. Reals are refused too, even whole ones such as 3.0.
      const auto v = integerWithin(value, 0, std::numeric_limits<quint32>::max());
      if (!v) return std::nullopt;
      return QVariant::fromValue(static_cast<uint>(*v));
    }
    case T::Integer64: {
      const auto v =
          integerWithin(value, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
      if (!v) return std::nullopt;
      return QVariant::fromValue(*v);
    }
    case T::Float: {
      if (!isIntegerType(typeId) && !isRealType(typeId)) return std::nullopt;
      const double number = value.toDouble();
      // Checked before the cast, since converting a double outside the float range is undefined.
      // NaN needs the isfinite test because it would slip through the size comparison.
      if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max())
        return std::nullopt;
      return QVariant::fromValue(static_cast<float>(number));
    }
    case T::String: {
      // An invalid variant means a text without a value and becomes a null string, which stays
      // distinct from an empty one.
      if (!value.isValid()) return QVariant::fromValue(QString());
      if (typeId != QMetaType::QString) return std::nullopt;
      return QVariant::fromValue(value.toString());
    }
  }
  return std::nullopt;
}

// Turns a canonical value into the plainer form used in dictionaries: both integer types become
// qint64, floats become doubles and a null text becomes an empty one. Expects a canonical value,
// as the conversions here are not checked.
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
      const auto written = std::to_chars(text, text + sizeof text, f);
      // The plainly widened float remains as the result if the text conversion fails.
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

bool sameCanonicalValue(const QVariant& a, const QVariant& b) {
  // QVariant's own comparison converts between numeric types and could call an integer 1 and a
  // real 1.0 equal, so the types are compared first.
  if (a.typeId() != b.typeId()) return false;
  switch (a.typeId()) {
    case QMetaType::QString: {
      const QString x = a.toString();
      const QString y = b.toString();
      // QString's == treats null and empty as equal; comparing isNull as well makes the step from
      // no title to an empty title a change.
      return x.isNull() == y.isNull() && x == y;
    }
    default:
      return a == b;
  }
}

}  // namespace model
