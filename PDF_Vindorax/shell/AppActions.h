// Every command of the main menu, the toolbar and the context menus as one action each, with
// its title, shortcut and icon, the rule that says when it can run, and its handler.
#pragma once

#include <QAction>
#include <QHash>
#include <QObject>

#include <functional>

namespace shell {

enum class Command {
  // File
  openFiles,
  save,
  saveAs,
  saveAllFilesAtOnce,
  saveAllFilesAtOnceAsCopy,
  restoreFile,
  openCompressedFile,
  reveealInFinder,  // sic: the command's name
  exportImages,
  exportText,
  convertToBitmap,
  stopCompressionOfSelectedFile,
  removeFile,
  removeAllFiles,
  afterSaveDoNothing,
  afterSaveRevealInFileManager,
  afterSaveOpenInViewer,
  closeWindow,
  quit,
  // Edit
  showPreferences,
  showCompressionProfilesPreferences,
  // View
  sortByTitle,
  sortByDateAdded,
  sortByOriginalFileSize,
  sortByBestCompressionRatio,
  toggleSidebar,
  toggleStatusbar,
  togglePreviewStage,
  toggleCompressionProfileSettings,
  showInformationInspector,
  showProfileInspector,
  zoomIn,
  zoomOut,
  zoomToFitSize,
  toggleFullScreen,
  // Help
  showHelp,
  showFAQWebsite,
  saveLogFile,
  checkForUpdates,
  showStatistics,
  statistics,
  showAboutWindow,
};

// Main thread. Commands start disabled until a handler is set; a command whose window comes in a
// later version has a placeholder handler that says so.
class AppActions : public QObject {
  Q_OBJECT
 public:
  explicit AppActions(QObject* parent = nullptr);

  QAction* action(Command command) const { return m_actions.value(command); }
  // The action whose object name is name (the command's name, e.g. "saveAs").
  QAction* action(const QString& name) const;

  void setHandler(Command command, std::function<void()> handler);
  // The command can run only while enabled() holds (checked by updateEnabledStates()).
  void setEnabledRule(Command command, std::function<bool()> enabled);
  // A handler that tells the user the command's window is not there yet.
  void setPlaceholder(Command command, std::function<void(const QString& title)> show);
  bool isPlaceholder(Command command) const { return m_placeholders.contains(command); }

  // Re-evaluates every rule.
  void updateEnabledStates();

  static QList<Command> allCommands();

 private:
  QHash<Command, QAction*> m_actions;
  QHash<Command, std::function<void()>> m_handlers;
  QHash<Command, std::function<bool()>> m_rules;
  QSet<Command> m_placeholders;
};

}  // namespace shell
