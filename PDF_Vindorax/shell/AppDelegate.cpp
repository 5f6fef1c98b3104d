/*
 * Holds the application together: it owns the file list, the profile store, the file writer and
 * the windows, and connects the menu commands and desktop services to them. The constructor sets
 * up logging, settings and command handlers; applicationDidFinishLaunching() then restores the
 * window, starts the observers and lets open requests through. Most of the larger objects are
 * created on first use by their accessors, while the destructor takes them down in a fixed order.
 * Settings act as the hub for sorting and after-save choices: a command writes the setting, and
 * the observer updates menus and list. Quitting runs through terminate(), continueQuit() and
 * terminateNow(), and can be cancelled before the last of these.
 */
#include "shell/AppDelegate.h"

#include "preferences/AppSettingsWindowController.h"
#include "preferences/StandardUpdaterController.h"
#include "preferences/StatisticsViewController.h"
#include "shell/FilesSidebarViewController.h"
#include "shell/MainMenu.h"
#include "shell/MainWindowController.h"
#include "shell/RVMainWindow.h"
#include "stages/ConvertToBitmapViewController.h"
#include "widgets/WindowPlacement.h"

#include <colophix/ColophixModel.h>

#include <model/application/DockTile.h>
#include <model/application/OpenRequest.h>
#include <model/application/StatisticsTotals.h>
#include <model/application/WindowFrame.h>
#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/filelist/SortDescriptor.h>
#include <model/preferences/UpdaterDelegate.h>
#include <model/profiles/CompressionProfile.h>
#include <model/profiles/ProfileFile.h>
#include <model/profiles/ProfileStore.h>
#include <model/profiles/ProfileStoreContext.h>
#include <model/saving/FileWriter.h>
#include <model/settings/Settings.h>
#include <model/tools/BitmapConversionJob.h>

#include <platform/AppPaths.h>
#include <platform/FileOperations.h>
#include <platform/Log.h>
#include <platform/MainQueue.h>
#include <platform/NotificationCenter.h>
#include <platform/UserDefaults.h>
#include <platform/desktop/DesktopNotifications.h>
#include <platform/desktop/FileManager.h>
#include <platform/desktop/LauncherEntry.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QSysInfo>
#include <QUuid>

#ifndef VINDORAX_PRODUCT_WEB_PAGE
// The trailing slash matters to helpWebPage(), which resolves a relative path against this page: a
// base ending in "a/" gives "a/help/", while one ending in "a" would lose that segment and give
// "help/".
#define VINDORAX_PRODUCT_WEB_PAGE "https://www.vindorax.org/pdf-vindorax/"
#endif

namespace shell {

namespace {

// Not an owner: the constructor sets it and the destructor clears it, so shared() returns null
// outside the delegate's lifetime.
AppDelegate* g_shared = nullptr;

// The log file is rotated at start-up once it holds this much; one older file is kept.
constexpr qint64 kLogFileCap = 4 * 1024 * 1024;
// Used bare as the desktop entry and icon name of notifications, and with ".desktop" appended for
// the launcher entry.
constexpr char kDesktopEntry[] = "pdf-vindorax";
// The sound theme's name for a finished task.
constexpr char kCompletionSound[] = "complete";

}  // namespace

AppDelegate::AppDelegate() : AppDelegate(Environment()) {}

// The order of the body matters. installCommands() evaluates enabled rules straight away, and
// these create the file list and open the profile store, so the log file and the default settings
// have to be in place before it.
AppDelegate::AppDelegate(Environment environment, QObject* parent)
    : QObject(parent),
      m_environment(std::move(environment)),
      m_actions(new AppActions(this)),
      m_dockTile(new model::DockTile(this)),
      m_updaterDelegate(new model::UpdaterDelegate(this)),
      m_fileWriter(new model::FileWriter(this)) {
  Q_ASSERT_X(!g_shared, "AppDelegate", "one application delegate per process");
  g_shared = this;
  // The caller may supply its own way to end the process; terminateNow() calls this function
  // without checking it, so it must be filled here.
  if (!m_environment.terminateApplication)
    m_environment.terminateApplication = [] { QCoreApplication::quit(); };
  // Comes first among the set-up steps, so that what the later ones log lands in the file.
  if (m_environment.redirectLogToFile) setUpLogFile();
  // Has to precede the first read of a setting, which happens in checkAfterSaveItems() at the end
  // of installCommands().
  model::registerDefaultSettings();
  m_notifications = std::make_unique<platform::DesktopNotifications>(m_environment.bus);
  m_launcherEntry = std::make_unique<platform::LauncherEntry>(
      QString::fromLatin1(kDesktopEntry) + QStringLiteral(".desktop"), m_environment.bus);
  connect(m_dockTile, &model::DockTile::badgeLabelChanged, this,
          [this](const QString& label) { m_launcherEntry->setBadgeLabel(label); });
  // A change to any of the three numbers is passed on as the one writeProgressChanged; the getters
  // further down forward to the writer, so they give its current values.
  for (auto changed : {&model::FileWriter::numberOfFilesBeingWrittenChanged,
                       &model::FileWriter::bytesThatHaveBeenWrittenChanged,
                       &model::FileWriter::bytesThatHaveToBeWrittenChanged})
    connect(m_fileWriter, changed, this, &AppDelegate::writeProgressChanged);
  // The answer is handed on as a function rather than returned, so the question can stay open
  // without blocking the writer's caller.
  m_fileWriter->setDeletePermanentlyQuestion(
      [this](const QUrl& destination, const QString& reason, std::function<void(bool)> answer) {
        askToDeletePermanently(destination, reason, std::move(answer));
      });
  installCommands();
  lookUpDefaultPdfApplication();
}

AppDelegate::~AppDelegate() {
  // Observers go first, so that no notification reaches the delegate while its members are being
  // taken apart.
  platform::NotificationCenter::defaultCenter().removeObservers(this);
  // The window and its panes go before the file list they show.
  m_mainWindowController.reset();
  m_appSettingsWindowController.reset();
  m_statisticsViewController.reset();
  m_standardUpdaterController.reset();
  // The file list was created with a pointer to the profile store context, so it has to go before
  // the context does.
  m_filesArrayController.reset();
  m_context.reset();
  g_shared = nullptr;
}

AppDelegate* AppDelegate::shared() {
  return g_shared;
}

QUrl AppDelegate::productWebPage() {
  return QUrl(QStringLiteral(VINDORAX_PRODUCT_WEB_PAGE));
}

QUrl AppDelegate::helpWebPage() {
  return productWebPage().resolved(QUrl(QStringLiteral("help/")));
}

QString AppDelegate::logPath() const {
  return platform::AppPaths::logFile();
}

// Prepares the log file in a fixed order: folder, rotation, redirect. A folder that can't be made
// is logged and the remaining steps still run.
void AppDelegate::setUpLogFile() {
  const QString path = logPath();
  // Logged before the redirect, so the path appears where messages went until now, which is where
  // someone looking for the file can read it.
  platform::log(QStringLiteral("The PDF Vindorax log can be found here: ") + path);
  if (!QDir().mkpath(QFileInfo(path).absolutePath()))
    platform::log(QStringLiteral("The log folder could not be made: ") + QFileInfo(path).absolutePath());
  // The log is kept to a few megabytes: a large one becomes the older file.
  platform::rotateLogFile(path, kLogFileCap);
  // Follows the rotation, so this run starts writing after an oversized log from earlier runs has
  // been moved aside.
  platform::redirectLogToFile(path);
  // The blank line and the 48 dashes separate this run from earlier ones in the same file.
  platform::log(QStringLiteral("\n") + QString(48, QLatin1Char('-')) +
                QStringLiteral("\nPDF Vindorax did launch."));
}

// Opens the profile store on the first call. The context is kept even when opening fails, so
// callers get a non-null pointer and the attempt isn't repeated; whether the store is usable is
// told by isOpen() and, here, by the log.
model::ProfileStoreContext* AppDelegate::managedObjectContext() {
  if (!m_context) {
    m_context = std::make_unique<model::ProfileStoreContext>(platform::AppPaths::profileStoreFile());
    // A path here means that a broken store was put aside. This is logged separately from the open
    // state below, as a new store may have opened in its place.
    if (!m_context->setAsidePath().isEmpty())
      platform::log(QStringLiteral("ERROR: #4t3iuf - database is broken. trying to create new database... "
                                   "Error message: ") +
                    m_context->setAsidePath());
    if (m_context->isOpen())
      platform::log(QStringLiteral("Profiles Data Store: ") + m_context->storePath());
    else
      platform::log(QStringLiteral("ERROR: #4t3iuf - The profile store could not be opened: ") +
                    m_context->openError() + QStringLiteral(" ") + m_context->storePath());
  }
  return m_context.get();
}

// Creates the file list on first use, and with it the profile store context it depends on. The
// list gets workingCopyInUse() as a callback, so it can ask whether a file's temporary copies are
// being read without knowing the writer.
model::FilesArrayController* AppDelegate::filesArrayController() {
  if (!m_filesArrayController) {
    m_filesArrayController = std::make_unique<model::FilesArrayController>(managedObjectContext());
    m_filesArrayController->setWorkingCopyInUse(
        [this](const model::OriginalPDFFile* file) { return workingCopyInUse(file); });
  }
  return m_filesArrayController.get();
}

// The member is assigned before windowDidLoad() runs, so code in there that calls back into this
// accessor gets the same controller instead of starting a second one. The controller's constructor
// has no such cover: calling this accessor from it would recurse.
MainWindowController* AppDelegate::mainWindowController() {
  if (!m_mainWindowController) {
    m_mainWindowController = std::make_unique<MainWindowController>(this);
    m_mainWindowController->windowDidLoad();
  }
  return m_mainWindowController.get();
}

preferences::AppSettingsWindowController* AppDelegate::appSettingsWindowController() {
  if (!m_appSettingsWindowController)
    m_appSettingsWindowController = std::make_unique<preferences::AppSettingsWindowController>();
  return m_appSettingsWindowController.get();
}

preferences::StatisticsViewController* AppDelegate::statisticsViewController() {
  if (!m_statisticsViewController)
    m_statisticsViewController = std::make_unique<preferences::StatisticsViewController>();
  return m_statisticsViewController.get();
}

preferences::StandardUpdaterController* AppDelegate::standardUpdaterController() {
  // The prompter and the updater delegate are passed in here; both belong to this object, whose
  // destructor resets the controller before its members go.
  if (!m_standardUpdaterController)
    m_standardUpdaterController =
        std::make_unique<preferences::StandardUpdaterController>(m_updaterDelegate, prompter());
  return m_standardUpdaterController.get();
}

stages::ConvertToBitmapViewController* AppDelegate::convertToBitmapViewController() {
  // Kept as a plain pointer to a child of the main window, so the destructor doesn't reset it
  // itself. The first call also creates the main window if there is none yet.
  if (!m_convertToBitmapViewController) {
    // Owned by the main window, so it goes before the file list it converts from.
    m_convertToBitmapViewController = new stages::ConvertToBitmapViewController(
        filesArrayController(), m_environment.prompter.get(), model::BitmapConversionEngine::standard(),
        mainWindowController()->window());
  }
  return m_convertToBitmapViewController;
}

qint64 AppDelegate::numberOfFilesBeingWritten() const {
  return m_fileWriter->numberOfFilesBeingWritten();
}

qint64 AppDelegate::bytesThatHaveBeenWritten() const {
  return m_fileWriter->bytesThatHaveBeenWritten();
}

qint64 AppDelegate::bytesThatHaveToBeWritten() const {
  return m_fileWriter->bytesThatHaveToBeWritten();
}

QList<QUrl> AppDelegate::urlsBeeingWritten() const {
  return m_fileWriter->urlsBeeingWritten();
}

void AppDelegate::writeFile(const QUrl& from, const QUrl& to,
                            std::function<void(const QUrl& destination, bool success)> completion) {
  m_fileWriter->writeFile(from, to, std::move(completion));
}

// Tells whether the writer is still reading a temporary copy that belongs to file. Both the
// original's copy and those of its compressed variants count: if just the second variant is being
// saved, the answer is true for the whole file.
bool AppDelegate::workingCopyInUse(const model::OriginalPDFFile* file) const {
  // A shortcut for the common case: with nothing being written, no copy can be in use and the
  // variants needn't be searched.
  if (m_fileWriter->numberOfFilesBeingWritten() == 0) return false;
  if (file->hasTmpFileURL() && m_fileWriter->isReading(file->tmpFileURL())) return true;
  for (const model::CompressedPDFFile* variant : file->compressedFiles())
    if (variant->hasTmpFileURL() && m_fileWriter->isReading(variant->tmpFileURL())) return true;
  return false;
}

// The owner is held weakly. Once it is deleted its QPointer turns null and the loops in
// continueQuit() and saveAction() skip the entry, so owners needn't unregister. A commit that
// returns false stops a quit but not an ordinary save.
void AppDelegate::registerEditingCommitter(QObject* owner, std::function<bool()> commit) {
  m_editingCommitters.append({QPointer<QObject>(owner), std::move(commit)});
}

// Launch --------------------------------------------------------------------------------------

void AppDelegate::logVersions() {
  platform::log(QStringLiteral("Running ") + QSysInfo::prettyProductName() + QStringLiteral(" (") +
                QSysInfo::kernelType() + QStringLiteral(" ") + QSysInfo::kernelVersion() +
                QStringLiteral(")"));
  platform::log(QCoreApplication::applicationVersion());
}

// Second stage of start-up, run after construction. The steps build on each other: the sort
// actions need their keys before a sort command can be handled, the frame is restored before the
// window is shown, and the launched flag comes last because openURLs() waits for it.
void AppDelegate::applicationDidFinishLaunching() {
  model::Settings settings;
  logVersions();
  settings.setNumberOfAppLaunches(settings.NumberOfAppLaunches() + 1);
  model::registerFirstLaunchDate();
  restoreWindowFrame();
  // Each sort action carries the value that is stored as FilesSortKey when it is chosen. The
  // handlers from installCommands() read this data at the time of the click, so setting it after
  // they were installed is fine.
  m_actions->action(Command::sortByTitle)->setData(QStringLiteral("title"));
  m_actions->action(Command::sortByDateAdded)->setData(QStringLiteral("addedDate"));
  m_actions->action(Command::sortByOriginalFileSize)->setData(QStringLiteral("fileSize"));
  m_actions->action(Command::sortByBestCompressionRatio)
      ->setData(QStringLiteral("bestCompressedFile.percentValue"));
  runVersion420Migration();
  // Without a feed address no check is scheduled and nothing goes over the network.
  if (settings.LookForUpdates()) standardUpdaterController()->scheduleBackgroundChecks();
  mainWindowController()->showBetaDockBadge();
  startSettingsObservers();
  // The variants are updated twice: at once, while the notification is being delivered, and again
  // from the main queue after the sender has carried on.
  platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(model::CompressionProfileWillBeDeletedNotification), this, [this](QObject*) {
        for (model::OriginalPDFFile* file : filesArrayController()->files())
          file->updateCompressedFiles(*managedObjectContext());
        // Once the profile is gone, the variants follow the store again.
        platform::MainQueue::async(
            [this] {
              for (model::OriginalPDFFile* file : filesArrayController()->files())
                file->updateCompressedFiles(*managedObjectContext());
            },
            this);
      });
  // completionCheck() is run on each change of the compressing state and works out for itself
  // whether there is something to announce.
  connect(filesArrayController(), &model::FilesArrayController::compressingChanged, this,
          &AppDelegate::completionCheck);
  // Also run once by hand, because a count already waiting at this point would otherwise stay
  // unannounced until the next change.
  completionCheck();
  platform::MainQueue::after(
      AppDelay::notificationPermission, [this] { requestNotificationPermission(); }, this);
  mainWindowController()->showWindow();
  // Set last: from here on openURLs() handles requests directly, and those that were waiting go
  // through on their next retry.
  m_applicationHasFisnishedLaunching = true;
}

void AppDelegate::restoreWindowFrame() {
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  const model::Settings settings;
  RVMainWindow* window = mainWindowController()->window();
  // The stored x position stands for the whole frame: without it nothing was stored, and the
  // window keeps its default place.
  if (defaults.value(QLatin1String(model::SettingsKey::MainWindowX)).isValid()) {
    const QRect stored(int(settings.MainWindowX()), int(settings.MainWindowY()),
                       int(settings.MainWindowWidth()), int(settings.MainWindowHeight()));
    // Uses the available geometry, which leaves out panels and docks, so the stored frame is
    // judged against the space a window can really use.
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
    if (const std::optional<QRect> frame = model::restorableWindowFrame(stored, screens))
      window->setGeometry(*frame);
    else
      platform::log(
          QStringLiteral("WARNING: #wf7Scr - The stored window frame fits no connected screen; the window "
                         "opens at its default place."));
  }
  // Comes after setGeometry(), so the ordinary frame is already set when the window goes to full
  // screen.
  if (settings.WindowIsFullScreen()) mainWindowController()->setFullScreen(true);
}

// A one-time conversion of the KeepModificationDate setting into a property of the profiles. With
// the setting on, factory profiles are created and the profiles that existed before are switched
// to not updating the modification date.
void AppDelegate::runVersion420Migration() {
  model::Settings settings;
  if (settings.Version420MigrationHasBeenDone()) return;
  if (settings.KeepModificationDate()) {
    model::ProfileStoreContext& context = *managedObjectContext();
    // Must be fetched before the factory profiles are created; fetched afterwards, the list would
    // contain the new ones too and they would be changed along with the rest.
    const QList<model::CompressionProfile*> existing = context.fetchProfiles();
    model::createFactoryProfiles(context);
    for (model::CompressionProfile* profile : existing) profile->setUpdateModificationDate(false);
  }
  // Marked as done even if the setting was off, so turning KeepModificationDate on later doesn't
  // start the conversion.
  settings.setVersion420MigrationHasBeenDone(true);
}

// Reacts to changed settings by key, whoever changed them, then applies the current values once
// because the signal reports changes alone.
void AppDelegate::startSettingsObservers() {
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  connect(&defaults, &platform::UserDefaults::valueChanged, this, [this](const QString& key) {
    model::Settings settings;
    if (key == QLatin1String(model::SettingsKey::IndicateCompressionResult)) {
      for (model::OriginalPDFFile* file : filesArrayController()->files())
        Q_EMIT file->bestCompressedFileStatusImageChanged();
    } else if (key == QLatin1String(model::SettingsKey::ShowSidebarAlways)) {
      // The two sidebar settings exclude each other. Turning this one on switches the other off;
      // the change signal for that one then finds it false and does nothing, so the two branches
      // don't chase each other.
      if (settings.ShowSidebarAlways()) settings.setShowSidebarAutomatically(false);
    } else if (key == QLatin1String(model::SettingsKey::ShowSidebarAutomatically)) {
      if (settings.ShowSidebarAutomatically()) settings.setShowSidebarAlways(false);
    } else if (key == QLatin1String(model::SettingsKey::FilesSortKey)) {
      applyFilesSortKey(settings.FilesSortKey());
    } else if (key == QLatin1String(model::SettingsKey::ShowStatusbar)) {
      // setChecked() doesn't emit triggered, so updating the check mark doesn't run the toggle
      // command again.
      m_actions->action(Command::toggleStatusbar)->setChecked(settings.ShowStatusbar());
    } else if (key == QLatin1String(model::SettingsKey::AfterSaveAction)) {
      checkAfterSaveItems();
    }
  });
  m_actions->action(Command::toggleStatusbar)->setChecked(model::Settings().ShowStatusbar());
  // The initial calls.
  model::Settings settings;
  // If both settings are stored as on, this line turns the automatic one off and the next line
  // then finds it off, so the "always" setting wins.
  if (settings.ShowSidebarAlways()) settings.setShowSidebarAutomatically(false);
  if (settings.ShowSidebarAutomatically()) settings.setShowSidebarAlways(false);
  applyFilesSortKey(settings.FilesSortKey());
}

// The one place where a sort key takes effect: check marks in both sort menus, then the order of
// the list. It is reached at launch and whenever the setting changes, not directly from the menu
// command.
void AppDelegate::applyFilesSortKey(const QString& key) {
  setStateOfItems(mainWindowController()->mainMenu()->sortMenu(), key);
  if (FilesSidebarViewController* sidebar = mainWindowController()->sidebarViewController())
    setStateOfItems(sidebar->sortMenu(), key);
  filesArrayController()->setSortDescriptor(model::SortDescriptor::forFilesSortKey(key));
}

// Open, reopen ---------------------------------------------------------------------------------

void AppDelegate::openURLs(const QList<QUrl>& urls) {
  // Requests can arrive before launch has finished. The same list is then queued again after a
  // delay, and again after that if necessary, until the flag is set.
  if (!m_applicationHasFisnishedLaunching) {
    platform::log(QStringLiteral("Waiting for application to finish launching"));
    platform::MainQueue::after(
        AppDelay::retryOpenBeforeLaunch, [this, urls] { openURLs(urls); }, this);
    return;
  }
  // The list is classified as a whole, so one request either adds files or imports profiles, not
  // both.
  switch (model::classifyOpenRequest(urls)) {
    case model::OpenRequestKind::addToFileList:
      platform::MainQueue::after(
          AppDelay::openRequest, [this, urls] { filesArrayController()->addFiles(urls); }, this);
      return;
    case model::OpenRequestKind::importProfiles: {
      // Opens the profiles tab before importing, so that the user is looking at the place where
      // the result belongs, also when the import fails.
      showCompressionProfilesPreferences();
      QStringList paths;
      for (const QUrl& url : urls)
        if (url.isLocalFile()) paths << url.toLocalFile();
      // Just the local files among the URLs are passed on. A failure is logged and signalled by a
      // beep, without a dialog.
      const auto result = model::importProfiles(paths, *managedObjectContext());
      if (!result) {
        platform::log(QStringLiteral("ERROR: #qgbz8roi§j - ") + result.error);
        prompter().beep();
      }
      return;
    }
    case model::OpenRequestKind::nothing:
      return;
  }
}

// Brings the main window up when no window is visible, creating it if necessary.
bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
  if (!hasVisibleWindows) mainWindowController()->showWindow();
  return true;
}

// Quit --------------------------------------------------------------------------------------------

bool AppDelegate::workIsRunning() const {
  // Files being written, compressed or still being added count as work. The list member is read
  // directly instead of through its accessor, so the question doesn't create a file list.
  if (m_fileWriter->numberOfFilesBeingWritten() > 0) return true;
  if (!m_filesArrayController) return false;
  return m_filesArrayController->anyFileIsCompressing() || !m_filesArrayController->allFilesHaveBeenAdded();
}

// Entry point for quitting. m_quitting stays set while a question is open, so a second quit
// command in the meantime is ignored instead of asking twice; cancelQuit() clears it again.
void AppDelegate::terminate() {
  if (m_quitting) return;
  m_quitting = true;
  if (!workIsRunning()) {
    continueQuit();
    return;
  }
  askQuitAnyway(AlertRequest::Style::warning, tr("Files are still being compressed or saved. Quit anyway?"),
                tr("Quitting now stops the compressions and the saving of files that has not finished; the "
                   "originals stay as they are."),
                [this] { continueQuit(); });
}

// Asks before quitting with something at stake and continues in the quit function passed in, which
// differs by caller: continueQuit() for running work, terminateNow() for a failed save.
void AppDelegate::askQuitAnyway(AlertRequest::Style style, const QString& message, const QString& informative,
                                std::function<void()> quit) {
  QWidget* window = m_mainWindowController ? m_mainWindowController->window() : nullptr;
  prompter().alert(window, {style, message, informative, {tr("Quit anyway"), tr("Cancel")}, {}},
                   [this, quit = std::move(quit)](int button, bool) {
                     // Button 0 is the first in the list above, "Quit anyway". Any other result is
                     // treated as a cancel.
                     if (button == 0) {
                       quit();
                       return;
                     }
                     cancelQuit();
                   });
}

// Resets the guard so that terminate() can start afresh, and tells listeners that the application
// stays open. Any path that gives up a quit has to pass through here, or later quit commands would
// be ignored.
void AppDelegate::cancelQuit() {
  m_quitting = false;
  Q_EMIT quitCancelled();
}

// Second stage of quitting: commit edits, save the profile store, end. A refused commit cancels at
// once without a question, whereas a failed save lets the user choose. Someone who confirmed the
// question about running work can therefore still meet a second one here.
void AppDelegate::continueQuit() {
  // Pending edits first, so that the save below stores them.
  for (const auto& [owner, commit] : m_editingCommitters) {
    // An owner that has been deleted is skipped. The first commit that refuses ends the quit, and
    // the committers after it aren't called.
    if (owner && !commit()) {
      platform::log(QStringLiteral("AppDelegate unable to commit editing to terminate"));
      cancelQuit();
      return;
    }
  }
  // Without a context the store was not opened in this run, so there is nothing to save; using the
  // accessor here would open it just to quit.
  if (!m_context || !m_context->hasChanges()) {
    terminateNow();
    return;
  }
  const platform::Result<> saved = m_context->save();
  if (saved) {
    terminateNow();
    return;
  }
  askQuitAnyway(AlertRequest::Style::critical, tr("Could not save changes while quitting. Quit anyway?"),
                tr("Quitting now will lose any changes you have made since the last successful save") +
                    QStringLiteral("\n\n") + saved.error,
                [this] { terminateNow(); });
}

// The point of no return. m_quitting isn't cleared, so further quit commands have no effect while
// the application ends.
void AppDelegate::terminateNow() {
  if (m_mainWindowController) m_mainWindowController->storeWindowFrame();
  // Only now that quitting is certain: the working copies go.
  clearTemporaryFolder();
  m_environment.terminateApplication();
}

void AppDelegate::clearTemporaryFolder() {
  QString error;
  // A failure is logged and nothing more, so leftover temporary files don't hold up the quit.
  if (!platform::AppPaths::emptyTemporaryDir(&error))
    platform::log(QStringLiteral("WARNING: #wiKK4 - Could not clear temp folder ") + error);
}

// Saves the profile store outside of quitting. Unlike continueQuit(), it goes on after a refused
// commit: that edit is logged as not committed, and the remaining changes are still saved.
void AppDelegate::saveAction() {
  for (const auto& [owner, commit] : m_editingCommitters)
    if (owner && !commit())
      platform::log(QStringLiteral("AppDelegate unable to commit editing before saving"));
  if (!m_context || !m_context->hasChanges()) return;
  const platform::Result<> saved = m_context->save();
  // A failed save is reported with an alert that has no follow-up, so its callback is empty; the
  // alert has no parent window if the main window doesn't exist yet.
  if (!saved)
    prompter().alert(m_mainWindowController ? m_mainWindowController->window() : nullptr,
                     {AlertRequest::Style::critical,
                      tr("The compression profiles could not be saved."),
                      saved.error,
                      {},
                      {}},
                     [](int, bool) {});
}

// Menu commands ----------------------------------------------------------------------------------

void AppDelegate::showAboutWindow() {
  // Turns a build-time string into an optional: an empty one counts as not set. The values are
  // string literals, so reading the first character is valid even for an empty one.
  auto setting = [](const char* value) {
    return *value ? std::optional<QString>(QString::fromUtf8(value)) : std::nullopt;
  };
  const std::optional<QString> designerPage = setting(VINDORAX_ICON_DESIGNER_PAGE);
  // A new model for every command; it releases itself once its window closes.
  auto* about = new colophix::ColophixModel(
      productWebPage(), setting(VINDORAX_ICON_DESIGNER_NAME),
      designerPage ? std::optional<QUrl>(QUrl(*designerPage)) : std::nullopt, setting(VINDORAX_APP_STORE_ID),
      std::nullopt, false, QStringLiteral("AppIcon"));
  about->showAboutWindow();
}

void AppDelegate::showPreferences() {
  appSettingsWindowController()->showWindow();
}

// Both calls go to the same window controller: the window is shown first and the tab is selected
// in it.
void AppDelegate::showCompressionProfilesPreferences() {
  appSettingsWindowController()->showWindow();
  appSettingsWindowController()->selectTab(QStringLiteral("CompressionProfiles"));
}

void AppDelegate::showStatistics() {
  preferences::StatisticsViewController* window = statisticsViewController();
  // Size and position are set just when the window is hidden, so choosing the command again brings
  // an open window forward without moving it from where the user put it.
  if (!window->isVisible()) {
    window->adjustSize();
    widgets::centerOnScreen(window);
  }
  window->show();
  window->raise();
  window->activateWindow();
}

void AppDelegate::showFAQWebsite() {
  if (!prompter().openUrl(helpWebPage())) platform::log(QStringLiteral("WARNING: #ggwrZRFFP"));
}

void AppDelegate::showHelp() {
  prompter().openUrl(helpWebPage());
}

// Does no sorting itself. Writing the setting triggers the observer from startSettingsObservers(),
// which calls applyFilesSortKey(). The key is the data attached to the sort action at launch.
void AppDelegate::changeFilesSortation(const QString& key) {
  Q_ASSERT_X(!key.isEmpty(), "changeFilesSortation", "a sort item carries its key");
  model::Settings().setFilesSortKey(key);
}

// The tag is the numeric value of AfterSaveActionType, so 0, 1 and 2 must match the pairs in
// installCommands() and the comparisons in checkAfterSaveItems(). The setting is written after a
// short delay, and the settings observer then updates the check marks.
void AppDelegate::changeAfterSaveAction(int tag) {
  Q_ASSERT_X(tag >= 0 && tag <= 2, "changeAfterSaveAction", "the after-save tags are 0 to 2");
  platform::MainQueue::after(
      AppDelay::afterSaveActionChoice,
      [tag] { model::Settings().setAfterSaveAction(static_cast<model::AfterSaveActionType>(tag)); }, this);
}

void AppDelegate::toggleSidebar() {
  mainWindowController()->toggleSidebar();
}

void AppDelegate::toggleStatusbar() {
  mainWindowController()->toggleShowStatusbar();
}

void AppDelegate::openFiles() {
  prompter().openPanel(mainWindowController()->window(),
                       {tr("Open PDF Files"), QString(), {tr("PDF files (*.pdf *.PDF)")}, true, true},
                       [this](const QList<QUrl>& urls) {
                         // An empty list means that nothing was chosen, for example because the
                         // panel was cancelled.
                         if (!urls.isEmpty()) filesArrayController()->addFiles(urls);
                       });
}

void AppDelegate::convertToBitmap() {
  // Works on the selected files, where most other file commands use the targets; the enabled rule
  // in installCommands() asks the same question. It is repeated here for callers that don't come
  // through the action.
  if (filesArrayController()->selectedFiles().isEmpty()) return;
  convertToBitmapViewController()->present();
}

// With a sidebar the whole removal is left to it, so that it can animate the rows. The list is
// changed directly when there is no sidebar.
void AppDelegate::removeFile() {
  const QList<model::OriginalPDFFile*> targets = filesArrayController()->targetFiles();
  if (targets.isEmpty()) return;
  if (FilesSidebarViewController* sidebar = mainWindowController()->sidebarViewController())
    sidebar->removeFilesAnimated(targets);
  else
    filesArrayController()->removeFiles(targets);
}

void AppDelegate::removeAllFiles() {
  filesArrayController()->removeAllFiles();
}

// Goes through every variant of each target file, so one command can stop several compressions.
// Variants that aren't compressing are left alone.
void AppDelegate::stopCompressionOfSelectedFile() {
  for (model::OriginalPDFFile* file : filesArrayController()->targetFiles())
    for (model::CompressedPDFFile* variant : file->compressedFiles())
      if (variant->isCompressing()) variant->stop();
}

// Fills the statistics menu item, which displays totals and isn't meant to be chosen. The item is
// hidden when the computed text says there is nothing to show.
void AppDelegate::updateStatisticsItem() {
  QAction* item = m_actions->action(Command::statistics);
  const model::StatisticsItemText text = model::statisticsItemText(
      model::readAllStatisticsTotals(platform::UserDefaults::standard(), platform::UserDefaults::group()),
      model::Settings().FirstLaunchOfAppC());
  item->setVisible(text.visible());
  item->setText(text.title);
  item->setToolTip(text.toolTip);
  // Agrees with updateEnabledStates(), which also disables this item because no handler is
  // registered for it.
  item->setEnabled(false);
}

// Announces finished compressions in one notice per batch. If three files finish one after
// another, the calls return early while one is still compressing; once none is, the count of 3 is
// taken, reset to 0 and shown as a single message.
void AppDelegate::completionCheck() {
  model::Settings settings;
  if (!settings.ShowNotificatonAndPlaySound()) {
    // The count is dropped while notices are switched off, so switching them on later doesn't
    // announce old work.
    model::setCompressionsSinceLastNotification(0);
    return;
  }
  if (filesArrayController()->anyFileIsCompressing()) return;
  const int count = model::compressionsSinceLastNotification();
  if (count <= 0) return;
  // Reset before the notice is shown, so another change signal during the delay can't announce the
  // same compressions again.
  model::setCompressionsSinceLastNotification(0);
  const QString name = QGuiApplication::applicationDisplayName();
  platform::DesktopNotice notice;
  // Falls back to a fixed name, since the notice would otherwise have an empty title.
  notice.appName = name.isEmpty() ? QStringLiteral("PDF Vindorax") : name;
  notice.desktopEntry = QString::fromLatin1(kDesktopEntry);
  notice.iconName = QString::fromLatin1(kDesktopEntry);
  notice.title = notice.appName;
  notice.body = count == 1 ? tr("A compression has been completed.")
                           : tr("%1 compressions have been completed.").arg(count);
  notice.soundName = QString::fromLatin1(kCompletionSound);
  // The notice is captured by value because the function has long returned when the delay ends.
  platform::MainQueue::after(
      AppDelay::notificationTrigger,
      [this, notice] {
        // An empty error string means success. The removal below is scheduled in either case.
        m_notifications->show(notice, [this](const QString& error) {
          if (!error.isEmpty())
            platform::log(
                QStringLiteral("ERROR: #3OUFE - ") + error +
                QStringLiteral(" Did you forget to allow PDF Vindorax to show notifications in your "
                               "desktop's notification settings?"));
          platform::MainQueue::after(
              AppDelay::removeDeliveredNotifications, [this] { m_notifications->closeAll(); }, this);
        });
      },
      this);
}

void AppDelegate::requestNotificationPermission() {
  // A desktop without a notification service is told in the log; the setting stays as the user
  // chose it, so notices come once a service runs.
  m_notifications->checkAvailability([](const QString& error) {
    if (!error.isEmpty()) platform::log(QStringLiteral("ERROR: #3U()F/$ - ") + error);
  });
}

void AppDelegate::saveLogFile() {
  prompter().savePanel(
      nullptr,
      {tr("Save PDF Vindorax log file"),
       tr("If you report a bug, you may be asked by the developer for a log file. You can save that "
          "log file here."),
       QStringLiteral("PDF Vindorax.log"), tr("Log files (*.log)"), QStringLiteral("log")},
      [this](const QUrl& destination) {
        // An empty URL means that the panel was closed without a destination.
        if (!destination.isEmpty()) writeLogCopy(destination);
      });
}

// Saves a copy of the log in three steps: copy to a temporary name, clear the destination, rename.
// The steps that fail are logged, and the temporary copy is removed if the destination can't be
// cleared or the rename fails.
void AppDelegate::writeLogCopy(const QUrl& destination) {
  const QString target = destination.toLocalFile();
  // The copy is made first, beside the destination: the destination may be the live log itself.
  const QString copy = QFileInfo(target).absolutePath() + QStringLiteral("/.") +
                       QFileInfo(target).fileName() + QStringLiteral(".") +
                       QUuid::createUuid().toString(QUuid::WithoutBraces);
  const platform::Result<> copied = platform::copyKeepingDates(logPath(), copy);
  if (!copied) {
    platform::log(QStringLiteral("WARNING: #IhZ/3dm - ") + copied.error);
    return;
  }
  // QFile::rename() doesn't overwrite an existing file, so the old one has to be out of the way
  // first.
  if (QFileInfo::exists(target)) {
    // The trash is tried just when the setting asks for it. If that fails it is logged, and the
    // file is deleted instead.
    const bool trashed = model::Settings().MoveReplacedFileToTrash() && platform::moveToTrash(target);
    if (!trashed) {
      if (model::Settings().MoveReplacedFileToTrash()) platform::log(QStringLiteral("WARNING: #h793I"));
      if (!QFile::remove(target)) {
        prompter().beep();
        platform::log(QStringLiteral("ERROR: #734GEwcg  ") + QStringLiteral("The file at ") + target +
                      QStringLiteral(" could not be replaced."));
        // The old file is still in place at this point, so just the temporary copy has to be
        // cleaned up.
        QFile::remove(copy);
        return;
      }
    }
  }
  if (!QFile::rename(copy, target)) {
    platform::log(QStringLiteral("WARNING: #IhZ/3dm - The log file could not be written to ") + target);
    QFile::remove(copy);
    return;
  }
  // Saved over the live log: later lines go to the new file.
  if (QFileInfo(target).absoluteFilePath() == QFileInfo(logPath()).absoluteFilePath() &&
      m_environment.redirectLogToFile)
    platform::redirectLogToFile(logPath());
  platform::revealInFileManager({QUrl::fromLocalFile(target)}, m_environment.bus);
}

// Commands ------------------------------------------------------------------------------------------

void AppDelegate::installPlaceholder(Command command, const QString& issueText) {
  // The title arrives from setPlaceholder() without mnemonic and ellipsis, so it can be put
  // straight into the sentences below.
  m_actions->setPlaceholder(command, [this, issueText](const QString& title) {
    platform::log(QStringLiteral("The command \"") + title + QStringLiteral("\" is not available yet."));
    prompter().alert(
        m_mainWindowController ? m_mainWindowController->window() : nullptr,
        {AlertRequest::Style::informational, tr("%1 is not available yet.").arg(title), issueText, {}, {}},
        [](int, bool) {});
  });
}

// Registers handlers and enabled rules for the commands. Each registration re-evaluates the rules
// known so far, so the first rule that has a handler already creates the file list and opens the
// profile store. The rules are read again by AppActions when an action is triggered.
void AppDelegate::installCommands() {
  AppActions& a = *m_actions;
  // The conditions fall into three kinds: targets are the files a command would work on, the
  // selection is what is selected in the list, and hasFiles looks at the list as a whole. A rule
  // should use the same set of files as its handler.
  const auto hasTargets = [this] { return !filesArrayController()->targetFiles().isEmpty(); };
  const auto hasFiles = [this] { return filesArrayController()->rowCount() > 0; };
  const auto hasSelection = [this] { return !filesArrayController()->selectedFiles().isEmpty(); };
  // One target whose selected variant was compressed successfully is enough; targets without a
  // selected variant are passed over.
  const auto hasCompressedTarget = [this] {
    for (const model::OriginalPDFFile* file : filesArrayController()->targetFiles())
      if (const model::CompressedPDFFile* v = file->selectedCompressedFile();
          v && v->state() == model::CompressionState::successful)
        return true;
    return false;
  };
  const auto targetCompresses = [this] {
    for (const model::OriginalPDFFile* file : filesArrayController()->targetFiles())
      if (file->isCompressing()) return true;
    return false;
  };

  a.setHandler(Command::openFiles, [this] { openFiles(); });
  a.setHandler(Command::removeFile, [this] { removeFile(); });
  a.setEnabledRule(Command::removeFile, hasTargets);
  a.setHandler(Command::removeAllFiles, [this] { removeAllFiles(); });
  a.setEnabledRule(Command::removeAllFiles, hasFiles);
  a.setHandler(Command::stopCompressionOfSelectedFile, [this] { stopCompressionOfSelectedFile(); });
  a.setEnabledRule(Command::stopCompressionOfSelectedFile, targetCompresses);
  a.setHandler(Command::quit, [this] { terminate(); });
  // Reads the member instead of the accessor, so closing doesn't create a window first.
  a.setHandler(Command::closeWindow, [this] {
    if (m_mainWindowController) m_mainWindowController->window()->close();
  });
  a.setHandler(Command::showPreferences, [this] { showPreferences(); });
  a.setHandler(Command::showCompressionProfilesPreferences, [this] { showCompressionProfilesPreferences(); });
  a.setHandler(Command::showStatistics, [this] { showStatistics(); });
  // Creates the updater controller on demand, so a check by hand works even when the background
  // checks are switched off.
  a.setHandler(Command::checkForUpdates, [this] { standardUpdaterController()->checkForUpdates(); });
  a.setHandler(Command::showHelp, [this] { showHelp(); });
  a.setHandler(Command::showFAQWebsite, [this] { showFAQWebsite(); });
  a.setHandler(Command::saveLogFile, [this] { saveLogFile(); });
  a.setHandler(Command::showAboutWindow, [this] { showAboutWindow(); });
  a.setHandler(Command::toggleSidebar, [this] { toggleSidebar(); });
  a.setHandler(Command::toggleStatusbar, [this] { toggleStatusbar(); });
  // The key is read from the action at the time of the click, because
  // applicationDidFinishLaunching() attaches it after this function has run.
  for (Command command : {Command::sortByTitle, Command::sortByDateAdded, Command::sortByOriginalFileSize,
                          Command::sortByBestCompressionRatio})
    a.setHandler(command,
                 [this, command] { changeFilesSortation(m_actions->action(command)->data().toString()); });
  const QList<QPair<Command, int>> afterSave{{Command::afterSaveDoNothing, 0},
                                             {Command::afterSaveRevealInFileManager, 1},
                                             {Command::afterSaveOpenInViewer, 2}};
  // The init-capture makes a copy of the tag, since a structured binding can't be captured by name
  // in C++17.
  for (const auto& [command, tag] : afterSave)
    a.setHandler(command, [this, tag = tag] { changeAfterSaveAction(tag); });

  a.setHandler(Command::save, [this] { save(); });
  a.setHandler(Command::saveAs, [this] { saveAs(); });
  a.setHandler(Command::saveAllFilesAtOnce, [this] { saveAllFilesAtOnce(); });
  a.setHandler(Command::saveAllFilesAtOnceAsCopy, [this] { saveAllFilesAtOnceAsCopy(); });
  a.setHandler(Command::restoreFile, [this] { restoreFile(); });
  a.setHandler(Command::openCompressedFile, [this] { openCompressedFile(); });
  a.setHandler(Command::reveealInFinder, [this] { reveealInFinder(); });
  a.setHandler(Command::exportImages, [this] { exportImages(); });
  a.setHandler(Command::exportText, [this] { exportText(); });
  a.setEnabledRule(Command::save, hasCompressedTarget);
  a.setEnabledRule(Command::saveAs, hasCompressedTarget);
  // Needs no more than a non-empty list; whether any file has a finished result isn't part of this
  // rule.
  a.setEnabledRule(Command::saveAllFilesAtOnce, hasFiles);
  a.setEnabledRule(Command::saveAllFilesAtOnceAsCopy, hasFiles);
  a.setEnabledRule(Command::restoreFile, hasTargets);
  a.setEnabledRule(Command::openCompressedFile, hasCompressedTarget);
  a.setEnabledRule(Command::reveealInFinder, hasTargets);
  // The rules look at the files the commands work on: the targets.
  a.setEnabledRule(Command::exportImages, hasTargets);
  a.setEnabledRule(Command::exportText, hasTargets);
  a.setHandler(Command::convertToBitmap, [this] { convertToBitmap(); });
  // Uses the selection instead of the targets, to match the check in convertToBitmap().
  a.setEnabledRule(Command::convertToBitmap, hasSelection);

  // These signals cover what the rules above look at: selection, list contents, running
  // compressions and the state of the selected variant. A rule that depends on something else
  // needs its own signal here, or its action keeps an outdated enabled state.
  const auto update = [this] { m_actions->updateEnabledStates(); };
  model::FilesArrayController* files = filesArrayController();
  connect(files, &model::ExtendedArrayController::selectedObjectsChanged, this, update);
  connect(files, &model::ExtendedArrayController::arrangedObjectsChanged, this, update);
  connect(files, &model::FilesArrayController::compressingChanged, this, update);
  connect(files, &model::FilesArrayController::selectedCompressedFileStateChanged, this, update);
  // Sets the first check marks; later changes arrive through the settings observer, which isn't
  // running yet.
  checkAfterSaveItems();
}

// Brings the after-save radio items in line with the stored value: 1 checks the second item and
// unchecks the other two. setChecked() doesn't emit triggered, so this doesn't write the setting
// back.
void AppDelegate::checkAfterSaveItems() {
  const int current = int(model::Settings().AfterSaveAction());
  m_actions->action(Command::afterSaveDoNothing)->setChecked(current == 0);
  m_actions->action(Command::afterSaveRevealInFileManager)->setChecked(current == 1);
  m_actions->action(Command::afterSaveOpenInViewer)->setChecked(current == 2);
}

}  // namespace shell
