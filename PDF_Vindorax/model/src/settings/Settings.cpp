// Registered defaults, the first-launch date and the statistics totals of the application's settings.
#include "model/settings/Settings.h"

#include <platform/AppPaths.h>
#include <platform/FileOperations.h>
#include <platform/StatisticsFile.h>

#include <QCoreApplication>

namespace model {

namespace {

namespace k = SettingsKey;

// Counters that keep counting and are never reverted by the settings window.
constexpr const char* kNotRevertible[] = {
    k::Version420MigrationHasBeenDone,  k::NumberOfAppLaunches,
    k::NumberOfCommandLineLaunches,     k::NumberOfCompressedFileSaves,
    k::StatisticsOriginalFileSizeTotal, k::StatisticsCompressedFileSizeTotal,
};

QString key(const char* name) {
  return QString::fromLatin1(name);
}

// The registered-default column of the settings table: a value, or none.
struct NoDefault {};

// Stores the default under its name with the type it has in the settings table, so the table
// decides the type of the variant.
template <typename T>
void registerValue(QVariantMap& defaults, const char* name, const T& value) {
  defaults.insert(key(name), QVariant::fromValue(value));
}

// Chosen over the template for rows without a default. Such settings stay out of the map, so
// reverting leaves them as they are.
void registerValue(QVariantMap&, const char*, NoDefault) {}

QString compressedPostfix() {
  //: Text appended to the names of saved copies
  return QCoreApplication::translate("Settings", " -compressed");
}

}  // namespace

// A missing value, or one stored with another type, sorts by title.
QString Settings::FilesSortKey() const {
  const QVariant value = m_defaults.value(key(SettingsKey::FilesSortKey));
  if (value.typeId() != QMetaType::QString) return QStringLiteral("title");
  return value.toString();
}

// The range is checked before the cast, so a stored 3 or -1 gives nothing and not a value outside
// the enumeration.
AfterSaveActionType Settings::AfterSaveAction() const {
  const qint64 raw = m_defaults.integerValue(key(SettingsKey::AfterSaveAction));
  return raw >= 0 && raw <= 2 ? static_cast<AfterSaveActionType>(raw) : AfterSaveActionType::nothing;
}

// Checked like the action above; a number outside 0 to 2 means the last save folder.
SaveDesternationType Settings::SaveDesternation() const {
  const qint64 raw = m_defaults.integerValue(key(SettingsKey::SaveDesternationType));
  return raw >= 0 && raw <= 2 ? static_cast<SaveDesternationType>(raw) : SaveDesternationType::lastSaveFolder;
}

// url() gives an empty URL for missing and for malformed text alike, so both end at the address
// set at build time.
QUrl Settings::UpdateFeedURL() const {
  const QUrl stored = url(SettingsKey::UpdateFeedURL);
  return stored.isEmpty() ? QUrl(QStringLiteral(VINDORAX_UPDATE_FEED_URL)) : stored;
}

// Strict parsing refuses malformed text instead of repairing it, and callers see an empty URL.
QUrl Settings::url(const char* name) const {
  const QString text = m_defaults.stringValue(key(name));
  if (text.isEmpty()) return {};
  const QUrl url(text, QUrl::StrictMode);
  return url.isValid() ? url : QUrl();
}

// An empty URL removes the key rather than storing an empty text. Other URLs are written fully
// encoded, the form that the strict parsing in url() reads back.
void Settings::storeUrl(const char* name, const QUrl& value) {
  if (value.isEmpty()) {
    m_defaults.removeValue(key(name));
  } else {
    m_defaults.setValue(key(name), value.toString(QUrl::FullyEncoded));
  }
}

// Each row of the settings table expands to one registerValue() call, and the type of its default
// picks the overload. A new row in the table therefore needs no change here.
QVariantMap defaultSettings() {
  QVariantMap defaults;
#define VINDORAX_SETTINGS_DEFAULT(name, type, registered) registerValue(defaults, k::name, registered);
  VINDORAX_SETTINGS(VINDORAX_SETTINGS_DEFAULT)
#undef VINDORAX_SETTINGS_DEFAULT
  return defaults;
}

// The counters are taken out here, so that a revert built on this map cannot set them back.
QVariantMap initialSettingValues() {
  QVariantMap values = defaultSettings();
  for (const char* name : kNotRevertible) values.remove(key(name));
  return values;
}

void registerDefaultSettings(platform::UserDefaults& defaults) {
  defaults.registerDefaults(defaultSettings());
}

// The defaults are written as stored values. Keys missing from the map, which are the counters and
// the settings without a default, keep what they hold.
void revertToInitialValues(platform::UserDefaults& defaults) {
  const QVariantMap initial = initialSettingValues();
  for (auto it = initial.cbegin(); it != initial.cend(); ++it) defaults.setValue(it.key(), it.value());
}

// The date is written once: a valid stored date ends the call, so later launches do not move it.
void registerFirstLaunchDate(platform::UserDefaults& defaults) {
  if (defaults.dateValue(key(k::FirstLaunchOfAppC)).isValid()) return;
  // The data folder is the application's container: it appears with the first launch.
  const std::optional<QDateTime> created = platform::creationDate(platform::AppPaths::dataDir());
  // If the folder's creation date cannot be had, the current time stands in for it.
  const QDateTime date = created && created->isValid() ? *created : QDateTime::currentDateTimeUtc();
  defaults.setValue(key(k::FirstLaunchOfAppC), date);
}

bool recordStatistics(platform::UserDefaults& defaults, qint64 originalSize, qint64 compressedSize) {
  // One locked read-modify-write, so the three values always move together.
  return defaults.updateLocked([&](QVariantMap& values) {
    // A total that is not there yet reads as 0. Saving a 3000000 byte original as 1000000 bytes
    // passes these amounts to the two size totals and 1 to the number of saves.
    const auto add = [&values](const char* name, qint64 amount) {
      const QString field = key(name);
      values.insert(field,
                    QVariant::fromValue(platform::saturatedSum(values.value(field).toLongLong(), amount)));
    };
    add(k::StatisticsOriginalFileSizeTotal, originalSize);
    add(k::StatisticsCompressedFileSizeTotal, compressedSize);
    add(k::NumberOfCompressedFileSaves, 1);
  });
}

}  // namespace model
