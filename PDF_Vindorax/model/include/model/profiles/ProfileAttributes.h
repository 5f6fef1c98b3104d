// The attributes of the stored entity "CompressionProfile": their names, types, the values a new
// profile has, and the one place where outside values are checked against those types.
#pragma once

#include <engine/ProfileKeys.h>

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <optional>

namespace model {

enum class AttributeType {
  Boolean,            // bool
  UnsignedInteger32,  // uint
  Integer64,          // qint64
  Float,              // float
  String,             // QString; a null QString is "no value"
};

// The attributes in declaration order: the profile keys of the engine's table, then the title. The
// enumerator names are the attribute names, which are also the keys of profile dictionaries and
// profile files, so they keep their spelling.
enum class ProfileAttribute : int {
#define VINDORAX_PROFILE_KEY(name, Name, type, value) name,
  VINDORAX_PROFILE_KEYS(VINDORAX_PROFILE_KEY)
#undef VINDORAX_PROFILE_KEY
      title,
};

inline constexpr int profileAttributeCount = engine::profileKeyCount + 1;

struct ProfileAttributeInfo {
  ProfileAttribute attribute;
  const char* name;
  AttributeType type;
};

// All attributes in declaration order.
const std::array<ProfileAttributeInfo, profileAttributeCount>& profileAttributes();

const ProfileAttributeInfo& attributeInfo(ProfileAttribute attribute);
QString attributeName(ProfileAttribute attribute);
// The attribute with this exact name, or nothing.
std::optional<ProfileAttribute> attributeNamed(const QString& name);
inline int attributeIndex(ProfileAttribute attribute) {
  return static_cast<int>(attribute);
}

// "title", "uuid", "hasBeenCreatedByApp", "rank": keys that never count as unsaved setting changes.
const QStringList& excludedProfileKeys();

// The value a newly inserted profile has, in the attribute's canonical type: the engine's value
// for a missing key (engine::newProfileValue()), and no title.
QVariant newProfileValue(ProfileAttribute attribute);

// The value in the attribute's canonical type, or nothing when it does not have a fitting type:
// - Boolean: a bool, or a number that is exactly 0 or 1;
// - UnsignedInteger32 / Integer64: a bool or an integer within range (reals are refused);
// - Float: a finite number (not a bool) that stays finite as a 32-bit float;
// - String: a string; an invalid QVariant stands for "no value" and gives a null QString.
std::optional<QVariant> canonicalValue(ProfileAttribute attribute, const QVariant& value);

// The value as it travels in profile dictionaries and property lists: bool, qint64, double (the
// shortest decimal that reads back as the same float) or QString (no value becomes "").
QVariant dictionaryValue(ProfileAttribute attribute, const QVariant& canonical);

// Equality of two canonical values: same type and value; for strings "no value" differs from "".
bool sameCanonicalValue(const QVariant& a, const QVariant& b);

}  // namespace model
