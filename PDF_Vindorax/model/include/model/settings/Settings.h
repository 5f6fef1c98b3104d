// The application's settings in the standard user defaults: every key, typed accessors, the
// registered defaults, the first-launch date and the statistics totals.
#pragma once

#include <platform/UserDefaults.h>

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace model {

// Every key, spelled as stored (the odd spellings are the stored keys and stay as they are):
// X(key, accessor type, registered default). The accessor type is Boolean, Integer, Double or
// String for the accessors Settings generates, Custom for a key whose accessor is written by hand
// or that has none. The registered default is NoDefault for the keys used without one (a missing
// key then reads as false, 0 or none); the others are registered at every start
// (registerDefaultSettings()).
#define VINDORAX_SETTINGS(X)                                         \
  X(NumberOfAppLaunches, Integer, qint64{0})                         \
  X(NumberOfCommandLineLaunches, Custom, qint64{0})                  \
  X(OverwriteOriginalFileSuppress, Boolean, false)                   \
  X(ShowStatusbar, Boolean, false)                                   \
  X(ShowNotificatonAndPlaySound, Boolean, false)                     \
  X(Postfix, String, compressedPostfix())                            \
  X(AppendPostfix, Boolean, false)                                   \
  X(OpenFilesInSubfolders, Boolean, true)                            \
  X(SaveDesternation, Custom, qint64{0})                             \
  X(LookForUpdates, Boolean, true)                                   \
  X(ShowSidebarAlways, Boolean, false)                               \
  X(DownloadBetaVersions, Boolean, false)                            \
  X(MoveReplacedFileToTrash, Boolean, true)                          \
  X(InstalledPDFVindoraxWorkflowVersion, Integer, qint64{1})         \
  X(ShowSidebarAutomatically, Boolean, true)                         \
  X(AfterSaveAction, Custom, qint64{0})                              \
  X(FilesSortKey, Custom, QStringLiteral("title"))                   \
  X(StatisticsOriginalFileSizeTotal, Integer, qint64{0})             \
  X(StatisticsCompressedFileSizeTotal, Integer, qint64{0})           \
  X(NumberOfCompressedFileSaves, Integer, qint64{0})                 \
  X(IndicateCompressionResult, Boolean, false)                       \
  X(NumberOfProfilesToTryAfterFailedCompression, Integer, qint64{0}) \
  X(AutomaticallyCompressFilesWithDefaultProfile, Boolean, true)     \
  X(ShowComparisonModeAutomatically, Boolean, false)                 \
  X(Version420MigrationHasBeenDone, Boolean, false)                  \
  X(SuppressFileCorruptWarning, Boolean, false)                      \
  X(ConvertToBitmapImageQuality, Double, 0.8)                        \
  X(ConvertToBitmapImageResolution, Integer, qint64{300})            \
  X(ClosingWindowQuitsApp, Boolean, true)                            \
  X(SaveDesternationType, Custom, NoDefault{})                       \
  X(CustomSaveDesternationURL, Custom, NoDefault{})                  \
  X(LastSaveURL, Custom, NoDefault{})                                \
  X(FirstLaunchOfAppC, Custom, NoDefault{})                          \
  X(MainWindowX, Integer, NoDefault{})                               \
  X(MainWindowY, Integer, NoDefault{})                               \
  X(MainWindowWidth, Integer, NoDefault{})                           \
  X(MainWindowHeight, Integer, NoDefault{})                          \
  X(WindowIsFullScreen, Boolean, NoDefault{})                        \
  X(SideInspectorIsVisable, Boolean, NoDefault{})                    \
  X(SideInspectorSelectedItem, Integer, NoDefault{})                 \
  X(KeepModificationDate, Boolean, NoDefault{})                      \
  X(GrantAccessBookmarkURL, Custom, NoDefault{})                     \
  X(UpdateFeedURL, Custom, NoDefault{})

namespace SettingsKey {
#define VINDORAX_SETTINGS_KEY(key, type, registered) inline constexpr char key[] = #key;
VINDORAX_SETTINGS(VINDORAX_SETTINGS_KEY)
#undef VINDORAX_SETTINGS_KEY
}  // namespace SettingsKey

// The C++ type and the UserDefaults reader of each generated accessor type.
#define VINDORAX_SETTINGS_TYPE_Boolean bool
#define VINDORAX_SETTINGS_TYPE_Integer qint64
#define VINDORAX_SETTINGS_TYPE_Double double
#define VINDORAX_SETTINGS_TYPE_String QString
#define VINDORAX_SETTINGS_READ_Boolean boolValue
#define VINDORAX_SETTINGS_READ_Integer integerValue
#define VINDORAX_SETTINGS_READ_Double doubleValue
#define VINDORAX_SETTINGS_READ_String stringValue

// What happens after a save; stored as its raw value.
enum class AfterSaveActionType : qint64 {
  nothing = 0,
  revealInFileManager = 1,
  openInDefaultViewer = 2,
};

// Where the save panel starts; stored as its raw value under "SaveDesternationType".
enum class SaveDesternationType : qint64 {
  lastSaveFolder = 0,  // LastSaveURL
  originalFolder = 1,
  customFolder = 2,  // CustomSaveDesternationURL
};

// Typed access to one defaults store (the standard one unless another is given). Each accessor
// is named after its key; every key but SaveDesternation stores under its own name, and
// SaveDesternation under "SaveDesternationType". Changes are observed through
// UserDefaults::valueChanged with the key. Main thread, like the store.
class Settings {
 public:
  explicit Settings(platform::UserDefaults& defaults = platform::UserDefaults::standard())
      : m_defaults(defaults) {}

  platform::UserDefaults& defaults() const { return m_defaults; }

  // One getter and setter per key of a generated accessor type, named after the key.
#define VINDORAX_SETTINGS_ACCESSORS_Custom(key)
#define VINDORAX_SETTINGS_ACCESSORS_TYPED(key, type)                                  \
  VINDORAX_SETTINGS_TYPE_##type key() const {                                         \
    return m_defaults.VINDORAX_SETTINGS_READ_##type(QLatin1String(SettingsKey::key)); \
  }                                                                                   \
  void set##key(const VINDORAX_SETTINGS_TYPE_##type& value) {                         \
    store(SettingsKey::key, value);                                                   \
  }
#define VINDORAX_SETTINGS_ACCESSORS_Boolean(key) VINDORAX_SETTINGS_ACCESSORS_TYPED(key, Boolean)
#define VINDORAX_SETTINGS_ACCESSORS_Integer(key) VINDORAX_SETTINGS_ACCESSORS_TYPED(key, Integer)
#define VINDORAX_SETTINGS_ACCESSORS_Double(key) VINDORAX_SETTINGS_ACCESSORS_TYPED(key, Double)
#define VINDORAX_SETTINGS_ACCESSORS_String(key) VINDORAX_SETTINGS_ACCESSORS_TYPED(key, String)
#define VINDORAX_SETTINGS_ACCESSORS(key, type, registered) VINDORAX_SETTINGS_ACCESSORS_##type(key)
  VINDORAX_SETTINGS(VINDORAX_SETTINGS_ACCESSORS)
#undef VINDORAX_SETTINGS_ACCESSORS

  // "title" also when nothing is stored or registered.
  QString FilesSortKey() const;
  void setFilesSortKey(const QString& value) {
    store(SettingsKey::FilesSortKey, value);
  }
  // A stored value outside 0...2 (only an outside edit can put one there) reads as 0.
  AfterSaveActionType AfterSaveAction() const;
  void setAfterSaveAction(AfterSaveActionType value) {
    store(SettingsKey::AfterSaveAction, static_cast<qint64>(value));
  }
  SaveDesternationType SaveDesternation() const;
  void setSaveDesternation(SaveDesternationType value) {
    store(SettingsKey::SaveDesternationType, static_cast<qint64>(value));
  }

  // URLs are stored as their text; an empty URL removes the key.
  QUrl CustomSaveDesternationURL() const {
    return url(SettingsKey::CustomSaveDesternationURL);
  }
  void setCustomSaveDesternationURL(const QUrl& value) {
    storeUrl(SettingsKey::CustomSaveDesternationURL, value);
  }
  QUrl LastSaveURL() const {
    return url(SettingsKey::LastSaveURL);
  }
  void setLastSaveURL(const QUrl& value) {
    storeUrl(SettingsKey::LastSaveURL, value);
  }
  QUrl GrantAccessBookmarkURL() const {
    return url(SettingsKey::GrantAccessBookmarkURL);
  }
  void setGrantAccessBookmarkURL(const QUrl& value) {
    storeUrl(SettingsKey::GrantAccessBookmarkURL, value);
  }

  // The address of the update feed: the stored one, else the build's (VINDORAX_UPDATE_FEED_URL),
  // which is empty unless a packager sets it. Empty: no update check runs.
  QUrl UpdateFeedURL() const;
  void setUpdateFeedURL(const QUrl& value) {
    storeUrl(SettingsKey::UpdateFeedURL, value);
  }

  // Invalid when not set (or not a date).
  QDateTime FirstLaunchOfAppC() const {
    return m_defaults.dateValue(QLatin1String(SettingsKey::FirstLaunchOfAppC));
  }

 private:
  template <typename T>
  void store(const char* key, const T& value) {
    m_defaults.setValue(QLatin1String(key), QVariant::fromValue(value));
  }
  QUrl url(const char* key) const;
  void storeUrl(const char* key, const QUrl& value);

  platform::UserDefaults& m_defaults;
};

// The 29 registered defaults ("Postfix" the translated " -compressed").
QVariantMap defaultSettings();
// The defaults that the settings window's revert restores: all but the migration flag, the launch
// and save counters and the statistics totals (23 entries).
QVariantMap initialSettingValues();

// Registers defaultSettings() with the store; called once at start-up before any setting is read.
void registerDefaultSettings(platform::UserDefaults& defaults = platform::UserDefaults::standard());
// Sets every key of initialSettingValues() back to its initial value; nothing else is touched.
void revertToInitialValues(platform::UserDefaults& defaults = platform::UserDefaults::standard());

// Stores "FirstLaunchOfAppC" once: when it holds no date (a value of another type counts as none),
// the creation date of the application's data folder, else the current time.
void registerFirstLaunchDate(platform::UserDefaults& defaults = platform::UserDefaults::standard());

// Adds a saved file's sizes to "StatisticsOriginalFileSizeTotal" and
// "StatisticsCompressedFileSizeTotal" and counts it in "NumberOfCompressedFileSaves" (sums stay
// within 64 bits). Returns false when the store could not be written.
bool recordStatistics(platform::UserDefaults& defaults, qint64 originalSize, qint64 compressedSize);

}  // namespace model
