// The application's controller: start-up and shutdown, the log file, the profile store, the file
// list, open and reopen requests, the menu commands that are not file actions, the statistics
// item and the completion notification.
#pragma once

#include "shell/AppActions.h"
#include "shell/Prompter.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

namespace model {
class CompressedPDFFile;
class DockTile;
class FileWriter;
class FilesArrayController;
class OriginalPDFFile;
class ProfileStoreContext;
class UpdaterDelegate;
enum class SavedFiles;
}  // namespace model

namespace platform {
class DesktopNotifications;
class LauncherEntry;
}  // namespace platform

namespace preferences {
class AppSettingsWindowController;
class StandardUpdaterController;
class StatisticsViewController;
}  // namespace preferences

namespace stages {
class ConvertToBitmapViewController;
}

namespace shell {

class MainWindowController;

// Delays of the application delegate (seconds).
namespace AppDelay {
inline constexpr double retryOpenBeforeLaunch = 1.0;
inline constexpr double openRequest = 0.35;
inline constexpr double notificationPermission = 1.5;
inline constexpr double afterSaveActionChoice = 0.1;
inline constexpr double tagsAfterSave = 0.1;
inline constexpr double notificationTrigger = 0.1;
inline constexpr double removeDeliveredNotifications = 3.0;
}  // namespace AppDelay

// One per process, made by main() before the window; main thread.
class AppDelegate : public QObject {
  Q_OBJECT
  Q_PROPERTY(qint64 numberOfFilesBeingWritten READ numberOfFilesBeingWritten NOTIFY writeProgressChanged)
  Q_PROPERTY(qint64 bytesThatHaveBeenWritten READ bytesThatHaveBeenWritten NOTIFY writeProgressChanged)
  Q_PROPERTY(qint64 bytesThatHaveToBeWritten READ bytesThatHaveToBeWritten NOTIFY writeProgressChanged)

 public:
  // What the delegate uses of its surroundings; tests give a private bus, a scripted prompter and
  // a quit that does not end the test.
  struct Environment {
    QDBusConnection bus = QDBusConnection::sessionBus();
    std::shared_ptr<Prompter> prompter = std::make_shared<DesktopPrompter>();
    std::function<void()> terminateApplication;  // default: QCoreApplication::quit()
    bool redirectLogToFile = true;
  };

  // Sets up the log file and registers the default settings.
  AppDelegate();
  explicit AppDelegate(Environment environment, QObject* parent = nullptr);
  ~AppDelegate() override;

  static AppDelegate* shared();

  model::FilesArrayController* filesArrayController();
  // The profile store's context, opened on first use.
  model::ProfileStoreContext* managedObjectContext();
  MainWindowController* mainWindowController();
  preferences::AppSettingsWindowController* appSettingsWindowController();
  // The statistics window, made on first use.
  preferences::StatisticsViewController* statisticsViewController();
  // Picks the version the updater offers; made with the delegate.
  model::UpdaterDelegate* updaterDelegate() const { return m_updaterDelegate; }
  // The updater behind the Check for Updates command, made on first use.
  preferences::StandardUpdaterController* standardUpdaterController();
  // The convert-to-bitmap sheet, made on first use over the main window.
  stages::ConvertToBitmapViewController* convertToBitmapViewController();
  model::DockTile* dockTile() const { return m_dockTile; }
  AppActions* actions() const { return m_actions; }
  Prompter& prompter() const { return *m_environment.prompter; }
  QDBusConnection bus() const { return m_environment.bus; }
  QString logPath() const;
  bool applicationHasFisnishedLaunching() const { return m_applicationHasFisnishedLaunching; }  // sic

  // The file writer and its counters (the status bar's writing progress).
  model::FileWriter* fileWriter() const { return m_fileWriter; }
  qint64 numberOfFilesBeingWritten() const;
  qint64 bytesThatHaveBeenWritten() const;
  qint64 bytesThatHaveToBeWritten() const;
  QList<QUrl> urlsBeeingWritten() const;  // sic
  // Puts a copy of from at to (model::FileWriter::writeFile); any thread.
  void writeFile(const QUrl& from, const QUrl& to,
                 std::function<void(const QUrl& destination, bool success)> completion);
  // The name of the desktop's default PDF application, once known; empty before.
  QString defaultPdfApplicationName() const { return m_defaultPdfApplicationName; }

  // The launch sequence.
  void applicationDidFinishLaunching();
  // Files the desktop (or a second start) asks to open.
  void openURLs(const QList<QUrl>& urls);
  // Brings the main window back when none is visible; always true.
  bool applicationShouldHandleReopen(bool hasVisibleWindows);
  // The quit command: asks while work runs, commits and saves the profiles, empties the private
  // temporary folder and ends the application; or stays when the user says so.
  void terminate();
  // Commits pending edits and saves the profile store (errors are shown).
  void saveAction();
  // A pane with pending edits registers how to commit them; false means they could not be.
  void registerEditingCommitter(QObject* owner, std::function<bool()> commit);

  // Menu commands.
  void showAboutWindow();
  void showPreferences();
  void showCompressionProfilesPreferences();
  void showStatistics();
  void showFAQWebsite();
  void showHelp();
  void changeFilesSortation(const QString& key);
  void changeAfterSaveAction(int tag);
  void toggleSidebar();
  void toggleStatusbar();
  void saveLogFile();
  void openFiles();
  // Shows the convert-to-bitmap sheet for the selected files; nothing without a selection.
  void convertToBitmap();
  void removeFile();
  void removeAllFiles();
  void stopCompressionOfSelectedFile();

  // Saving (AppDelegateSaving.cpp). The commands work on the file list's target files.
  void save();
  void saveAs();
  void saveAllFilesAtOnce();
  void saveAllFilesAtOnceAsCopy();
  void restoreFile();
  void confirmOverwriteAllOriginals();
  void confirmOverwriteOriginal(model::CompressedPDFFile* version);
  void overwriteOriginal(model::CompressedPDFFile* version);
  void overwriteAllOriginals();
  void saveFilesAsCopies(const QList<model::OriginalPDFFile*>& files);
  // The save panel of a result: PDF files only, the tag field, the after-save choice below.
  SavePanelRequest makeSavePanel(const QUrl& directoryURL, const QString& fileName);
  // The after-save choice for a save or folder panel, showing the current setting.
  AccessoryFactory savePanelAccessoryView();

  // The other file commands (AppDelegateFileCommands.cpp).
  void exportImages();
  void exportText();
  void openCompressedFile();
  void reveealInFinder();  // sic: the command's name
  // Rebuilds the statistics item (when the menu that holds it opens).
  void updateStatisticsItem();
  // The completion check: one notification when nothing compresses any more.
  void completionCheck();
  void requestNotificationPermission();

  // The help and FAQ page and the product page.
  static QUrl helpWebPage();
  static QUrl productWebPage();

 Q_SIGNALS:
  void writeProgressChanged();
  // The quit sequence ended without quitting.
  void quitCancelled();

 private:
  void setUpLogFile();
  void logVersions();
  void restoreWindowFrame();
  void runVersion420Migration();
  void startSettingsObservers();
  void applyFilesSortKey(const QString& key);
  void installCommands();
  void installPlaceholder(Command command, const QString& issueText);
  bool workIsRunning() const;
  void continueQuit();
  // "Quit anyway" runs quit; "Cancel" ends the quit sequence.
  void askQuitAnyway(AlertRequest::Style style, const QString& message, const QString& informative,
                     std::function<void()> quit);
  void cancelQuit();
  void terminateNow();
  void clearTemporaryFolder();
  void writeLogCopy(const QUrl& destination);
  bool workingCopyInUse(const model::OriginalPDFFile* file) const;
  // Saving steps.
  void saveVersions(QList<QPointer<model::CompressedPDFFile>> versions);
  // The overwrite question (none when suppressed or when replaced files go to the Trash); goOn
  // runs unless the user cancels.
  void askToOverwriteOriginals(std::function<void()> goOn, std::function<void()> afterwards = {});
  void writeCopies(const QString& folder, const QList<model::OriginalPDFFile*>& files);
  void restoreInto(const QString& folder);
  void runAfterSaveAction(model::SavedFiles saved, const QList<QUrl>& files);
  void openFilesInViewer(const QList<QUrl>& files);
  // Asks before a file the Trash does not take is replaced for good.
  void askToDeletePermanently(const QUrl& destination, const QString& reason,
                              std::function<void(bool)> answer);
  void lookUpDefaultPdfApplication();
  void checkAfterSaveItems();
  // The folder panel of the exports, for the targets; chosen gets the folder and the targets
  // still in the list.
  void chooseExportFolder(
      const QString& title,
      std::function<void(const QString& folder, const QList<model::OriginalPDFFile*>& files)> chosen);

  Environment m_environment;
  AppActions* m_actions;
  model::DockTile* m_dockTile;
  std::unique_ptr<model::ProfileStoreContext> m_context;
  std::unique_ptr<model::FilesArrayController> m_filesArrayController;
  std::unique_ptr<MainWindowController> m_mainWindowController;
  std::unique_ptr<preferences::AppSettingsWindowController> m_appSettingsWindowController;
  std::unique_ptr<preferences::StatisticsViewController> m_statisticsViewController;
  model::UpdaterDelegate* m_updaterDelegate;
  std::unique_ptr<preferences::StandardUpdaterController> m_standardUpdaterController;
  QPointer<stages::ConvertToBitmapViewController> m_convertToBitmapViewController;
  std::unique_ptr<platform::DesktopNotifications> m_notifications;
  std::unique_ptr<platform::LauncherEntry> m_launcherEntry;
  bool m_applicationHasFisnishedLaunching = false;
  bool m_quitting = false;
  model::FileWriter* m_fileWriter;
  QString m_defaultPdfApplicationName;
  QList<QPair<QPointer<QObject>, std::function<bool()>>> m_editingCommitters;
};

}  // namespace shell
