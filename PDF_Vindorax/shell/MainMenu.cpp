/*
 * Fills a menu bar with the actions of AppActions and sets the check marks of menus whose items
 * stand for a value. The constructor builds the menus from top to bottom and keeps pointers to the
 * three that other code asks for. The items are AppActions' own actions, so their text, enabled
 * state and handlers are managed there and not here. setStateOfItems works on its own, on whatever
 * menu it is given.
 */
#include "shell/MainMenu.h"

#include "shell/AppActions.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

namespace shell {

namespace {
// MainMenu is not a QObject and has no tr of its own. The context "MainMenu" must match the one in
// the translation files, or the English text is shown.
QString tr(const char* text) {
  return QCoreApplication::translate("MainMenu", text);
}
}  // namespace

MainMenu::MainMenu(QMenuBar* bar, AppActions* actions) {
  // Appends the actions in the order of the list, which is the order on screen. QMenu does not
  // take ownership of them, so they must outlive the menus.
  const auto add = [actions](QMenu* menu, std::initializer_list<Command> commands) {
    for (Command command : commands) menu->addAction(actions->action(command));
  };
  m_file = bar->addMenu(tr("&File"));
  m_file->setObjectName(QStringLiteral("fileMenu"));
  add(m_file, {Command::openFiles});
  m_file->addSeparator();
  add(m_file, {Command::save, Command::saveAs, Command::saveAllFilesAtOnce, Command::saveAllFilesAtOnceAsCopy,
               Command::restoreFile});
  QMenu* afterSave = m_file->addMenu(tr("After Saving"));
  afterSave->setObjectName(QStringLiteral("afterSaveMenu"));
  add(afterSave,
      {Command::afterSaveDoNothing, Command::afterSaveRevealInFileManager, Command::afterSaveOpenInViewer});
  m_file->addSeparator();
  add(m_file, {Command::openCompressedFile, Command::reveealInFinder});
  m_file->addSeparator();
  add(m_file, {Command::exportImages, Command::exportText, Command::convertToBitmap});
  m_file->addSeparator();
  add(m_file, {Command::stopCompressionOfSelectedFile, Command::removeFile, Command::removeAllFiles});
  m_file->addSeparator();
  add(m_file, {Command::closeWindow, Command::quit});

  QMenu* edit = bar->addMenu(tr("&Edit"));
  edit->setObjectName(QStringLiteral("editMenu"));
  add(edit, {Command::showCompressionProfilesPreferences, Command::showPreferences});

  QMenu* view = bar->addMenu(tr("&View"));
  view->setObjectName(QStringLiteral("viewMenu"));
  m_sort = view->addMenu(tr("&Sort Files By"));
  m_sort->setObjectName(QStringLiteral("sortMenu"));
  add(m_sort, {Command::sortByTitle, Command::sortByDateAdded, Command::sortByOriginalFileSize,
               Command::sortByBestCompressionRatio});
  view->addSeparator();
  add(view, {Command::toggleSidebar, Command::toggleCompressionProfileSettings, Command::toggleStatusbar});
  QMenu* inspector = view->addMenu(tr("&Inspector"));
  inspector->setObjectName(QStringLiteral("inspectorMenu"));
  add(inspector, {Command::showInformationInspector, Command::showProfileInspector});
  view->addSeparator();
  add(view, {Command::togglePreviewStage, Command::zoomIn, Command::zoomOut, Command::zoomToFitSize});
  view->addSeparator();
  add(view, {Command::toggleFullScreen});

  m_help = bar->addMenu(tr("&Help"));
  m_help->setObjectName(QStringLiteral("helpMenu"));
  add(m_help, {Command::showHelp, Command::showFAQWebsite});
  m_help->addSeparator();
  add(m_help, {Command::saveLogFile, Command::checkForUpdates});
  m_help->addSeparator();
  add(m_help, {Command::showStatistics, Command::statistics, Command::showAboutWindow});
}

// Compares only items whose data is a QString: without the type test an item holding the number 1
// would match the key "1", because toString converts it. Items that cannot be checked are left
// alone, and a null menu is ignored.
void setStateOfItems(QMenu* menu, const QString& key) {
  if (!menu) return;
  for (QAction* item : menu->actions()) {
    if (!item->isCheckable()) continue;
    item->setChecked(item->data().typeId() == QMetaType::QString && item->data().toString() == key);
  }
}

}  // namespace shell
