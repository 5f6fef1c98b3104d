/*
 * Turns one table of commands into QActions and keeps their enabled state in step with the
 * handlers and rules registered for them. The constructor creates the actions disabled;
 * setHandler(), setEnabledRule() and setPlaceholder() then fill hashes keyed by command, and each
 * ends in updateEnabledStates(). A triggered action looks up its rule and handler at that moment,
 * so either can be replaced later without touching the signal connection.
 */
#include "shell/AppActions.h"

#include <QActionGroup>
#include <QIcon>
#include <QKeySequence>

namespace shell {

namespace {

// One table row. The strings are plain literals: name becomes the action's object name, and title
// stays untranslated until the constructor passes it through tr().
struct CommandSpec {
  Command command;
  const char* name;
  const char* title;
  QKeySequence shortcut;
  const char* icon;
  bool checkable;
};

// Builds the rows afresh on each call. An empty K() means no shortcut and an empty icon string
// means no icon; the icon must not be null, because the constructor reads its first character. A
// new command needs a row here, or action() returns null for it.
QList<CommandSpec> commandSpecs() {
  using K = QKeySequence;
  return {
      {Command::openFiles, "openFiles", QT_TR_NOOP("&Open…"), K::Open, "document-open", false},
      {Command::save, "save", QT_TR_NOOP("&Save"), K::Save, "document-save", false},
      {Command::saveAs, "saveAs", QT_TR_NOOP("Save &As…"), K::SaveAs, "document-save-as", false},
      {Command::saveAllFilesAtOnce, "saveAllFilesAtOnce", QT_TR_NOOP("Save A&ll"),
       K(QStringLiteral("Ctrl+Alt+S")), "document-save-all", false},
      {Command::saveAllFilesAtOnceAsCopy, "saveAllFilesAtOnceAsCopy", QT_TR_NOOP("Save All as &Copies…"), K(),
       "", false},
      {Command::restoreFile, "restoreFile", QT_TR_NOOP("&Restore Original…"), K(), "document-revert", false},
      {Command::openCompressedFile, "openCompressedFile", QT_TR_NOOP("Open Compressed File in &Viewer"),
       K(QStringLiteral("Ctrl+Shift+O")), "document-preview", false},
      {Command::reveealInFinder, "reveealInFinder", QT_TR_NOOP("Show in &File Manager"),
       K(QStringLiteral("Ctrl+Shift+R")), "folder-open", false},
      {Command::exportImages, "exportImages", QT_TR_NOOP("Export &Images…"), K(), "image-x-generic", false},
      {Command::exportText, "exportText", QT_TR_NOOP("Export &Text…"), K(), "text-x-generic", false},
      {Command::convertToBitmap, "convertToBitmap", QT_TR_NOOP("Convert to &Bitmap PDF…"), K(), "", false},
      {Command::stopCompressionOfSelectedFile, "stopCompressionOfSelectedFile",
       QT_TR_NOOP("S&top Compression"), K(QStringLiteral("Ctrl+.")), "process-stop", false},
      {Command::removeFile, "removeFile", QT_TR_NOOP("Re&move from List"), K::Delete, "list-remove", false},
      {Command::removeAllFiles, "removeAllFiles", QT_TR_NOOP("Remove All Files"),
       K(QStringLiteral("Ctrl+Shift+Del")), "edit-clear-all", false},
      {Command::afterSaveDoNothing, "afterSaveDoNothing", QT_TR_NOOP("Do Nothing"), K(), "", true},
      {Command::afterSaveRevealInFileManager, "afterSaveRevealInFileManager",
       QT_TR_NOOP("Show in File Manager"), K(), "", true},
      {Command::afterSaveOpenInViewer, "afterSaveOpenInViewer", QT_TR_NOOP("Open in Default PDF Viewer"), K(),
       "", true},
      {Command::closeWindow, "closeWindow", QT_TR_NOOP("&Close Window"), K::Close, "window-close", false},
      {Command::quit, "quit", QT_TR_NOOP("&Quit"), K::Quit, "application-exit", false},
      {Command::showPreferences, "showPreferences", QT_TR_NOOP("&Preferences…"), K::Preferences,
       "preferences-system", false},
      {Command::showCompressionProfilesPreferences, "showCompressionProfilesPreferences",
       QT_TR_NOOP("Edit Compression &Profiles…"), K(), "document-properties", false},
      {Command::sortByTitle, "sortByTitle", QT_TR_NOOP("&Title"), K(), "", true},
      {Command::sortByDateAdded, "sortByDateAdded", QT_TR_NOOP("&Date Added"), K(), "", true},
      {Command::sortByOriginalFileSize, "sortByOriginalFileSize", QT_TR_NOOP("Original File &Size"), K(), "",
       true},
      {Command::sortByBestCompressionRatio, "sortByBestCompressionRatio", QT_TR_NOOP("&Best Compression"),
       K(), "", true},
      {Command::toggleSidebar, "toggleSidebar", QT_TR_NOOP("Show or Hide &Sidebar"),
       K(QStringLiteral("Ctrl+Alt+L")), "view-left-close", false},
      {Command::toggleStatusbar, "toggleStatusbar", QT_TR_NOOP("Show Status &Bar"),
       K(QStringLiteral("Ctrl+/")), "", true},
      {Command::togglePreviewStage, "togglePreviewStage", QT_TR_NOOP("&Compare Original and Result"),
       K(QStringLiteral("Ctrl+Alt+C")), "view-split-left-right", false},
      {Command::toggleCompressionProfileSettings, "toggleCompressionProfileSettings",
       QT_TR_NOOP("Show or Hide &Inspector"), K(QStringLiteral("Ctrl+Alt+I")), "view-right-close", false},
      {Command::showInformationInspector, "showInformationInspector", QT_TR_NOOP("Document &Information"),
       K(QStringLiteral("Ctrl+Alt+1")), "document-properties", false},
      {Command::showProfileInspector, "showProfileInspector", QT_TR_NOOP("Compression &Profile"),
       K(QStringLiteral("Ctrl+Alt+2")), "configure", false},
      {Command::zoomIn, "zoomIn", QT_TR_NOOP("Zoom &In"), K::ZoomIn, "zoom-in", false},
      {Command::zoomOut, "zoomOut", QT_TR_NOOP("Zoom &Out"), K::ZoomOut, "zoom-out", false},
      {Command::zoomToFitSize, "zoomToFitSize", QT_TR_NOOP("Zoom to &Fit"), K(QStringLiteral("Ctrl+0")),
       "zoom-fit-best", false},
      {Command::toggleFullScreen, "toggleFullScreen", QT_TR_NOOP("&Full Screen"), K::FullScreen,
       "view-fullscreen", true},
      {Command::showHelp, "showHelp", QT_TR_NOOP("PDF Vindorax &Help"), K::HelpContents, "help-contents",
       false},
      {Command::showFAQWebsite, "showFAQWebsite", QT_TR_NOOP("Frequently Asked &Questions"), K(), "help-faq",
       false},
      {Command::saveLogFile, "saveLogFile", QT_TR_NOOP("Save &Log File…"), K(), "document-save", false},
      {Command::checkForUpdates, "checkForUpdates", QT_TR_NOOP("Check for &Updates…"), K(),
       "system-software-update", false},
      {Command::showStatistics, "showStatistics", QT_TR_NOOP("S&tatistics…"), K(), "office-chart-bar", false},
      {Command::statistics, "statistics", "", K(), "", false},
      {Command::showAboutWindow, "showAboutWindow", QT_TR_NOOP("&About PDF Vindorax"), K(), "help-about",
       false},
  };
}

}  // namespace

QList<Command> AppActions::allCommands() {
  // The result follows the order of the table rows, not the order of the enum.
  QList<Command> commands;
  for (const CommandSpec& request : commandSpecs()) commands << request.command;
  return commands;
}

AppActions::AppActions(QObject* parent) : QObject(parent) {
  for (const CommandSpec& request : commandSpecs()) {
    auto* action = new QAction(tr(request.title), this);
    // The object name is the key that action(const QString&) searches by, so names must stay
    // unique within the table.
    action->setObjectName(QString::fromLatin1(request.name));
    if (!request.shortcut.isEmpty()) action->setShortcut(request.shortcut);
    // Tests the first character, so a row with an empty icon name skips the theme lookup.
    if (*request.icon) action->setIcon(QIcon::fromTheme(QString::fromLatin1(request.icon)));
    action->setCheckable(request.checkable);
    // Stays disabled until updateEnabledStates() finds a handler for the command.
    action->setEnabled(false);
    // Copied out of the row, because the lambda below outlives the list that the row belongs to.
    const Command command = request.command;
    connect(action, &QAction::triggered, this, [this, command] {
      // A rule may have changed since the menu was drawn.
      if (auto rule = m_rules.value(command); rule && !rule()) return;
      // value() returns a copy of the function, so a handler may register a replacement for its
      // own command while it runs. A command without a handler does nothing.
      if (auto handler = m_handlers.value(command)) handler();
    });
    m_actions.insert(command, action);
  }
  // The radio groups of the menus.
  for (const QList<Command>& group :
       {QList<Command>{Command::afterSaveDoNothing, Command::afterSaveRevealInFileManager,
                       Command::afterSaveOpenInViewer},
        QList<Command>{Command::sortByTitle, Command::sortByDateAdded, Command::sortByOriginalFileSize,
                       Command::sortByBestCompressionRatio}}) {
    // A QActionGroup is exclusive by default: checking one member unchecks the one checked before.
    // The two groups are separate, so the sort choice and the after-save choice don't affect each
    // other.
    auto* exclusive = new QActionGroup(this);
    for (Command command : group) exclusive->addAction(m_actions.value(command));
  }
}

QAction* AppActions::action(const QString& name) const {
  // A linear search through the hash; an unknown name gives nullptr, which the caller has to check
  // for.
  for (QAction* a : m_actions)
    if (a->objectName() == name) return a;
  return nullptr;
}

void AppActions::setHandler(Command command, std::function<void()> handler) {
  // A real handler ends the command's placeholder state, so isPlaceholder() turns false, and the
  // insert below replaces the placeholder's function.
  m_placeholders.remove(command);
  m_handlers.insert(command, std::move(handler));
  updateEnabledStates();
}

void AppActions::setEnabledRule(Command command, std::function<bool()> enabled) {
  // Replaces an earlier rule. An empty function counts as no rule, so the command then depends on
  // its handler alone.
  m_rules.insert(command, std::move(enabled));
  updateEnabledStates();
}

// Stores a handler that passes the command's display title to show. The title is taken once, here,
// so a later setText() on the action doesn't reach it. The command must have a row in the table,
// since the action is used without a null check.
void AppActions::setPlaceholder(Command command, std::function<void(const QString& title)> show) {
  QAction* a = action(command);
  // Drops the mnemonic marker and the ellipsis for use in running text: "Save &As…" becomes "Save
  // As".
  const QString title = a->text().remove(QLatin1Char('&')).remove(QStringLiteral("…"));
  m_handlers.insert(command, [show = std::move(show), title] { show(title); });
  m_placeholders.insert(command);
  updateEnabledStates();
}

void AppActions::updateEnabledStates() {
  for (auto it = m_actions.begin(); it != m_actions.end(); ++it) {
    // Without a handler the rule isn't even called. With one, a missing rule means enabled, and
    // otherwise the rule's answer decides: removeFile with a handler and a rule returning false
    // ends up disabled. Rules run on each registration, so they should be cheap and must not
    // change m_actions.
    const bool handled = m_handlers.contains(it.key());
    const auto rule = m_rules.value(it.key());
    it.value()->setEnabled(handled && (!rule || rule()));
  }
}

}  // namespace shell
