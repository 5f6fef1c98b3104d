// Names and new-profile values of the profile keys, from their table.
#include "engine/ProfileKeys.h"

#include <array>

namespace engine {

namespace {

// Gives each profile key its name and its new-profile value. Both come from one macro table,
// expanded here into an array and below into a switch.
constexpr std::array<const char*, profileKeyCount> kNames{{
#define VINDORAX_PROFILE_KEY(name, Name, type, value) #name,
    VINDORAX_PROFILE_KEYS(VINDORAX_PROFILE_KEY)
#undef VINDORAX_PROFILE_KEY
}};

}  // namespace

// The key's number is the index, so the enumerators must run from zero in table order.
QLatin1String profileKeyName(ProfileKey key) {
  return QLatin1String(kNames[static_cast<std::size_t>(key)]);
}

QVariant newProfileValue(ProfileKey key) {
  switch (key) {
#define VINDORAX_PROFILE_KEY(name, Name, type, value) \
  case ProfileKey::name:                              \
    return QVariant::fromValue<VINDORAX_PROFILE_TYPE(type)>(value);
    VINDORAX_PROFILE_KEYS(VINDORAX_PROFILE_KEY)
#undef VINDORAX_PROFILE_KEY
  }
  // Reached only for a value outside the table; the result is an invalid QVariant.
  return {};
}

}  // namespace engine
