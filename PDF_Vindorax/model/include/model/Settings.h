// The application's settings in the standard user defaults: every key, typed accessors, the
// registered defaults, the first-launch date and the statistics totals.
#pragma once

#include <platform/UserDefaults.h>

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace model {

// The keys, spelled as stored (the odd spellings are the stored keys and stay as they are).
namespace SettingsKey {
// Registered at every start (registerDefaultSettings()).
inline constexpr char NumberOfAppLaunches[] = "NumberOfAppLaunches";
inline constexpr char NumberOfCommandLineLaunches[] = "NumberOfCommandLineLaunches";
inline constexpr char OverwriteOriginalFileSuppress[] = "OverwriteOriginalFileSuppress";
inline constexpr char ShowStatusbar[] = "ShowStatusbar";
inline constexpr char ShowNotificatonAndPlaySound[] = "ShowNotificatonAndPlaySound";
inline constexpr char Postfix[] = "Postfix";
inline constexpr char AppendPostfix[] = "AppendPostfix";
inline constexpr char OpenFilesInSubfolders[] = "OpenFilesInSubfolders";
inline constexpr char SaveDesternation[] = "SaveDesternation";
inline constexpr char LookForUpdates[] = "LookForUpdates";
inline constexpr char ShowSidebarAlways[] = "ShowSidebarAlways";
inline constexpr char DownloadBetaVersions[] = "DownloadBetaVersions";
inline constexpr char MoveReplacedFileToTrash[] = "MoveReplacedFileToTrash";
inline constexpr char InstalledPDFVindoraxWorkflowVersion[] = "InstalledPDFVindoraxWorkflowVersion";
inline constexpr char ShowSidebarAutomatically[] = "ShowSidebarAutomatically";
inline constexpr char AfterSaveAction[] = "AfterSaveAction";
inline constexpr char FilesSortKey[] = "FilesSortKey";
inline constexpr char StatisticsOriginalFileSizeTotal[] = "StatisticsOriginalFileSizeTotal";
inline constexpr char StatisticsCompressedFileSizeTotal[] = "StatisticsCompressedFileSizeTotal";
inline constexpr char NumberOfCompressedFileSaves[] = "NumberOfCompressedFileSaves";
inline constexpr char IndicateCompressionResult[] = "IndicateCompressionResult";
inline constexpr char NumberOfProfilesToTryAfterFailedCompression[] =
    "NumberOfProfilesToTryAfterFailedCompression";
inline constexpr char AutomaticallyCompressFilesWithDefaultProfile[] =
    "AutomaticallyCompressFilesWithDefaultProfile";
inline constexpr char ShowComparisonModeAutomatically[] = "ShowComparisonModeAutomatically";
inline constexpr char Version420MigrationHasBeenDone[] = "Version420MigrationHasBeenDone";
inline constexpr char SuppressFileCorruptWarning[] = "SuppressFileCorruptWarning";
inline constexpr char ConvertToBitmapImageQuality[] = "ConvertToBitmapImageQuality";
inline constexpr char ConvertToBitmapImageResolution[] = "ConvertToBitmapImageResolution";
inline constexpr char ClosingWindowQuitsApp[] = "ClosingWindowQuitsApp";
// Used without a registered default: a missing key reads as false, 0 or none.
inline constexpr char SaveDesternationType[] = "SaveDesternationType";
inline constexpr char CustomSaveDesternationURL[] = "CustomSaveDesternationURL";
inline constexpr char LastSaveURL[] = "LastSaveURL";
inline constexpr char FirstLaunchOfAppC[] = "FirstLaunchOfAppC";
inline constexpr char MainWindowX[] = "MainWindowX";
inline constexpr char MainWindowY[] = "MainWindowY";
inline constexpr char MainWindowWidth[] = "MainWindowWidth";
inline constexpr char MainWindowHeight[] = "MainWindowHeight";
inline constexpr char WindowIsFullScreen[] = "WindowIsFullScreen";
inline constexpr char SideInspectorIsVisable[] = "SideInspectorIsVisable";
inline constexpr char SideInspectorSelectedItem[] = "SideInspectorSelectedItem";
inline constexpr char KeepModificationDate[] = "KeepModificationDate";
inline constexpr char GrantAccessBookmarkURL[] = "GrantAccessBookmarkURL";
}  // namespace SettingsKey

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

  qint64 NumberOfAppLaunches() const {
    return m_defaults.integerValue(QLatin1String(SettingsKey::NumberOfAppLaunches));
  }
  void setNumberOfAppLaunches(qint64 value) { store(SettingsKey::NumberOfAppLaunches, value); }
  bool OverwriteOriginalFileSuppress() const {
    return m_defaults.boolValue(QLatin1String(SettingsKey::OverwriteOriginalFileSuppress));
  }
  void setOverwriteOriginalFileSuppress(bool value) {
    store(SettingsKey::OverwriteOriginalFileSuppress, value);
  }
  bool ShowStatusbar() const { return m_defaults.boolValue(QLatin1String(SettingsKey::ShowStatusbar)); }
  void setShowStatusbar(bool value) { store(SettingsKey::ShowStatusbar, value); }
  bool ShowNotificatonAndPlaySound() const {
    return m_defaults.boolValue(QLatin1String(SettingsKey::ShowNotificatonAndPlaySound));
  }
  void setShowNotificatonAndPlaySound(bool value) { store(SettingsKey::ShowNotificatonAndPlaySound, value); }
  QString Postfix() const { return m_defaults.stringValue(QLatin1String(SettingsKey::Postfix)); }
  void setPostfix(const QString& value) { store(SettingsKey::Postfix, value); }
  bool AppendPostfix() const { return m_defaults.boolValue(QLatin1String(SettingsKey::AppendPostfix)); }
  void setAppendPostfix(bool value) { store(SettingsKey::AppendPostfix, value); }
  bool OpenFilesInSubfolders() const {
    return m_defaults.boolValue(QLatin1String(SettingsKey::OpenFilesInSubfolders));
  }
  void setOpenFilesInSubfolders(bool value) { store(SettingsKey::OpenFilesInSubfolders, value); }
  bool LookForUpdates() const { return m_defaults.boolValue(QLatin1String(SettingsKey::LookForUpdates)); }
  void setLookForUpdates(bool value) { store(SettingsKey::LookForUpdates, value); }
  bool ShowSidebarAlways() const {
    return m_defaults.boolValue(QLatin1String(SettingsKey::ShowSidebarAlways));
  }
  void setShowSidebarAlways(bool value) { store(SettingsKey::ShowSidebarAlways, value); }
  bool DownloadBetaVersions() const {
    return m_defaults.boolValue(QLatin1String(SettingsKey::DownloadBetaVersions));
  }
  void setDownloadBetaVersions(bool value) { store(SettingsKey::DownloadBetaVersions, value); }
  bool MoveReplacedFileToTrash() const {
    return m_defaults.boolValue(QLatin1String(SettingsKey::MoveReplacedFileToTrash));
  }
  void setMoveReplacedFileToTrash(bool value) { store(SettingsKey::MoveReplacedFileToTrash, value); }
  qint64 InstalledPDFVindoraxWorkflowVersion() const {
    return m_defaults.integerValue(QLatin1String(SettingsKey::InstalledPDFVindoraxWorkflowVersion));
  }
  void setInstalledPDFVindoraxWorkflowVersion(qint64 value) {
    store(SettingsKey::InstalledPDFVindoraxWorkflowVersion, value);
  }
  bool ShowSidebarAutomatically() const {
    return m_defaults.boolValue(QLatin1String(SettingsKey::ShowSidebarAutomatically));
  }
  void setShowSidebarAutomatically(bool value) { store(SettingsKey::ShowSidebarAutomatically, value); }
  qint64 StatisticsOriginalFileSizeTotal() const {
    return m_defaults.integerValue(QLatin1String(SettingsKey::StatisticsOriginalFileSizeTotal));
  }
  void setStatisticsOriginalFileSizeTotal(qint64 value) {
    store(SettingsKey::StatisticsOriginalFileSizeTotal, value);
  }
  qint64 StatisticsCompressedFileSizeTotal() const {
    return m_defaults.integerValue(QLatin1String(SettingsKey::StatisticsCompressedFileSizeTotal));
  }
  void setStatisticsCompressedFileSizeTotal(qint64 value) {
    store(SettingsKey::StatisticsCompressedFileSizeTotal, value);
  }
  qint64 NumberOfCompressedFileSaves() const {
    return m_defaults.integerValue(QLatin1String(SettingsKey::NumberOfCompressedFileSaves));
  }
  void setNumberOfCompressedFileSaves(qint64 value) {
    store(SettingsKey::NumberOfCompressedFileSaves, value);
  }
  bool IndicateCompressionResult() const {
    return m_defaults.boolValue(QLatin1String(SettingsKey::IndicateCompressionResult));
  }
  void setIndicateCompressionResult(bool value) { store(SettingsKey::IndicateCompressionResult, value); }
  qint64 NumberOfProfilesToTryAfterFailedCompression() const {
    return m_defaults.integerValue(QLatin1String(SettingsKey::NumberOfProfilesToTryAfterFailedCompression));
  }
  void setNumberOfProfilesToTryAfterFailedCompression(qint64 value) {
    store(SettingsKey::NumberOfProfilesToTryAfterFailedCompression, value);
  }
  bool AutomaticallyCompressFilesWithDefaultProfile() const {
    return m_defaults.boolValue(QLatin1String(SettingsKey::AutomaticallyCompressFilesWithDefaultProfile));
  }
  void setAutomaticallyCompressFilesWithDefaultProfile(bool value) {
    store(SettingsKey::AutomaticallyCompressFilesWithDefaultProfile, value);
  }
  bool ShowComparisonModeAutomatically() const {
    return m_defaults.boolValue(QLatin1String(SettingsKey::ShowComparisonModeAutomatically));
  }
  void setShowComparisonModeAutomatically(bool value) {
    store(SettingsKey::ShowComparisonModeAutomatically, value);
  }
  bool Version420MigrationHasBeenDone() const {
    return m_defaults.boolValue(QLatin1String(SettingsKey::Version420MigrationHasBeenDone));
  }
  void setVersion420MigrationHasBeenDone(bool value) {
    store(SettingsKey::Version420MigrationHasBeenDone, value);
  }
  bool SuppressFileCorruptWarning() const {
    return m_defaults.boolValue(QLatin1String(SettingsKey::SuppressFileCorruptWarning));
  }
  void setSuppressFileCorruptWarning(bool value) { store(SettingsKey::SuppressFileCorruptWarning, value); }
  double ConvertToBitmapImageQuality() const {
    return m_defaults.doubleValue(QLatin1String(SettingsKey::ConvertToBitmapImageQuality));
  }
  void setConvertToBitmapImageQuality(double value) {
    store(SettingsKey::ConvertToBitmapImageQuality, value);
  }
  qint64 ConvertToBitmapImageResolution() const {
    return m_defaults.integerValue(QLatin1String(SettingsKey::ConvertToBitmapImageResolution));
  }
  void setConvertToBitmapImageResolution(qint64 value) {
    store(SettingsKey::ConvertToBitmapImageResolution, value);
  }
  bool ClosingWindowQuitsApp() const {
    return m_defaults.boolValue(QLatin1String(SettingsKey::ClosingWindowQuitsApp));
  }
  void setClosingWindowQuitsApp(bool value) { store(SettingsKey::ClosingWindowQuitsApp, value); }
  qint64 MainWindowX() const { return m_defaults.integerValue(QLatin1String(SettingsKey::MainWindowX)); }
  void setMainWindowX(qint64 value) { store(SettingsKey::MainWindowX, value); }
  qint64 MainWindowY() const { return m_defaults.integerValue(QLatin1String(SettingsKey::MainWindowY)); }
  void setMainWindowY(qint64 value) { store(SettingsKey::MainWindowY, value); }
  qint64 MainWindowWidth() const {
    return m_defaults.integerValue(QLatin1String(SettingsKey::MainWindowWidth));
  }
  void setMainWindowWidth(qint64 value) { store(SettingsKey::MainWindowWidth, value); }
  qint64 MainWindowHeight() const {
    return m_defaults.integerValue(QLatin1String(SettingsKey::MainWindowHeight));
  }
  void setMainWindowHeight(qint64 value) { store(SettingsKey::MainWindowHeight, value); }
  bool WindowIsFullScreen() const {
    return m_defaults.boolValue(QLatin1String(SettingsKey::WindowIsFullScreen));
  }
  void setWindowIsFullScreen(bool value) { store(SettingsKey::WindowIsFullScreen, value); }
  bool SideInspectorIsVisable() const {
    return m_defaults.boolValue(QLatin1String(SettingsKey::SideInspectorIsVisable));
  }
  void setSideInspectorIsVisable(bool value) { store(SettingsKey::SideInspectorIsVisable, value); }
  qint64 SideInspectorSelectedItem() const {
    return m_defaults.integerValue(QLatin1String(SettingsKey::SideInspectorSelectedItem));
  }
  void setSideInspectorSelectedItem(qint64 value) { store(SettingsKey::SideInspectorSelectedItem, value); }
  bool KeepModificationDate() const {
    return m_defaults.boolValue(QLatin1String(SettingsKey::KeepModificationDate));
  }
  void setKeepModificationDate(bool value) { store(SettingsKey::KeepModificationDate, value); }

  // "title" also when nothing is stored or registered.
  QString FilesSortKey() const;
  void setFilesSortKey(const QString& value) { store(SettingsKey::FilesSortKey, value); }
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
  QUrl CustomSaveDesternationURL() const { return url(SettingsKey::CustomSaveDesternationURL); }
  void setCustomSaveDesternationURL(const QUrl& value) {
    storeUrl(SettingsKey::CustomSaveDesternationURL, value);
  }
  QUrl LastSaveURL() const { return url(SettingsKey::LastSaveURL); }
  void setLastSaveURL(const QUrl& value) { storeUrl(SettingsKey::LastSaveURL, value); }
  QUrl GrantAccessBookmarkURL() const { return url(SettingsKey::GrantAccessBookmarkURL); }
  void setGrantAccessBookmarkURL(const QUrl& value) { storeUrl(SettingsKey::GrantAccessBookmarkURL, value); }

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
