/*
 * Builds the sidebar's table, button bar and menus, and wires them to the shared file list and the
 * application's actions. The table shows the files controller directly and shares its selection
 * model, so selection made on either side is the same selection. Drops go to the controller, while
 * the Delete key goes through the animated removal, which fades rows by way of the delegate and
 * changes the list only at the end. The menus hold the application's own action objects, so the
 * enabled state set for the context menu must be put back when it closes.
 */
#include "shell/FilesSidebarViewController.h"

#include "shell/AppActions.h"
#include "shell/AppDelegate.h"
#include "shell/FileRowDelegate.h"
#include "shell/FilesTableView.h"
#include "shell/MainWindowController.h"
#include "widgets/Animations.h"

#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace shell {

FilesSidebarViewController::FilesSidebarViewController(QWidget* parent)
    : PDFVindoraxViewController(parent),
      m_tableView(new FilesTableView(this)),
      m_delegate(new FileRowDelegate(this)),
      m_sortMenu(new QMenu(tr("Sort Files By"), this)),
      m_contextMenu(new QMenu(this)),
      m_preferencesButton(new QToolButton(this)),
      m_sortButton(new QToolButton(this)) {
  setObjectName(QStringLiteral("FilesSidebarViewController"));
  setMinimumWidth(180);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_tableView, 1);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(4, 2, 4, 2);
  bar->addWidget(m_preferencesButton);
  bar->addStretch(1);
  bar->addWidget(m_sortButton);
  layout->addLayout(bar);

  // The view does not take ownership of its delegate; the sidebar, as its parent, deletes it.
  m_tableView->setItemDelegate(m_delegate);
  m_tableView->setContextMenu(m_contextMenu);
  m_preferencesButton->setObjectName(QStringLiteral("preferencesButton"));
  // The second theme name is a fallback for themes that lack the first.
  m_preferencesButton->setIcon(
      QIcon::fromTheme(QStringLiteral("preferences-system"), QIcon::fromTheme(QStringLiteral("configure"))));
  m_preferencesButton->setToolTip(tr("Preferences"));
  m_preferencesButton->setAccessibleName(tr("Preferences"));
  m_preferencesButton->setAutoRaise(true);
  m_sortButton->setObjectName(QStringLiteral("sortButton"));
  m_sortButton->setIcon(
      QIcon::fromTheme(QStringLiteral("view-sort"), QIcon::fromTheme(QStringLiteral("view-sort-ascending"))));
  m_sortButton->setToolTip(tr("Sort Files By"));
  m_sortButton->setAccessibleName(tr("Sort Files By"));
  m_sortButton->setAutoRaise(true);
  // A click opens the menu at once; the button has no action of its own.
  m_sortButton->setPopupMode(QToolButton::InstantPopup);
  m_sortButton->setMenu(m_sortMenu);
  m_sortMenu->setObjectName(QStringLiteral("sidebarSortMenu"));
  m_contextMenu->setObjectName(QStringLiteral("sidebarContextMenu"));

  // Without an application delegate the menus stay empty and the table gets no model.
  if (AppDelegate* delegate = AppDelegate::shared()) {
    AppActions* actions = delegate->actions();
    for (Command command : {Command::sortByTitle, Command::sortByDateAdded, Command::sortByOriginalFileSize,
                            Command::sortByBestCompressionRatio})
      m_sortMenu->addAction(actions->action(command));
    for (Command command : {Command::restoreFile, Command::reveealInFinder, Command::exportImages})
      m_contextMenu->addAction(actions->action(command));
    m_contextMenu->addSeparator();
    for (Command command : {Command::removeFile, Command::removeAllFiles})
      m_contextMenu->addAction(actions->action(command));
    connect(m_preferencesButton, &QToolButton::clicked, delegate, &AppDelegate::showPreferences);
    connectToFileList();
  }
}

void FilesSidebarViewController::connectToFileList() {
  model::FilesArrayController* files = filesArrayController();
  // The model has to come first: setModel() installs a fresh selection model, which would replace
  // the shared one, and Qt rejects a selection model that belongs to a different model.
  m_tableView->setModel(files);
  m_tableView->setSelectionModel(files->selectionModel());
  // The guarded pointer lets the provider outlive the table; it then answers -1, the same value as
  // for no clicked row.
  files->setClickedRowProvider(
      [view = QPointer<FilesTableView>(m_tableView)] { return view ? view->clickedRow() : -1; });
  // With several rows selected, the view scrolls to the first one in the list; an empty selection
  // leaves it where it is.
  connect(files, &model::ExtendedArrayController::scrollToSelectionRequested, m_tableView, [this] {
    const QList<int> rows = filesArrayController()->selectionIndexes();
    if (!rows.isEmpty()) m_tableView->scrollTo(filesArrayController()->index(rows.first()));
  });
  connect(m_tableView, &FilesTableView::filesDropped, this,
          [this](const QList<QUrl>& urls) { filesArrayController()->addFiles(urls); });
  connect(m_tableView, &FilesTableView::contextMenuWillOpen, this, &FilesSidebarViewController::menuWillOpen);
  connect(m_tableView, &FilesTableView::deletePressed, this,
          [this] { removeFilesAnimated(filesArrayController()->targetFiles()); });
  connect(m_contextMenu, &QMenu::aboutToHide, this, [] {
    // The commands' rules go back to the selection once the menu is gone.
    if (AppDelegate* delegate = AppDelegate::shared()) delegate->actions()->updateEnabledStates();
  });
}

// Refreshes the ordinary rules first, then only ever disables on top of them, so a clicked row
// never enables a command that the rules forbid. A click on empty space disables all five
// commands, including the one that removes all files.
void FilesSidebarViewController::menuWillOpen() {
  AppActions* actions = AppDelegate::shared()->actions();
  actions->updateEnabledStates();
  const bool clicked = m_tableView->clickedRow() != -1;
  for (Command command : {Command::restoreFile, Command::reveealInFinder, Command::exportImages,
                          Command::removeFile, Command::removeAllFiles})
    if (!clicked) actions->action(command)->setEnabled(false);
}

void FilesSidebarViewController::removeFilesAnimated(const QList<model::OriginalPDFFile*>& files) {
  if (files.isEmpty()) return;
  if (!widgets::animationsEnabled()) {
    filesArrayController()->removeFiles(files);
    return;
  }
  // The list may change while the fade runs, so files are held by guarded pointers that turn null
  // if a file is deleted meanwhile.
  QList<QPointer<model::OriginalPDFFile>> guarded;
  for (model::OriginalPDFFile* file : files) guarded << file;
  auto* fade = new QVariantAnimation(this);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  fade->setDuration(widgets::kAnimationMs);
  connect(fade, &QVariantAnimation::valueChanged, this, [this, guarded](const QVariant& value) {
    for (const auto& file : guarded)
      if (file) m_delegate->setOpacity(file, value.toReal());
    // The delegate cannot tell the view that an opacity changed, so each step asks for a repaint.
    m_tableView->viewport()->update();
  });
  connect(fade, &QVariantAnimation::finished, this, [this, guarded] {
    QList<model::OriginalPDFFile*> remaining;
    for (const auto& file : guarded) {
      if (!file) continue;
      // Cleared before the removal, while the pointer is still valid, so no entry is left behind
      // in the delegate.
      m_delegate->clearOpacity(file);
      remaining << file;
    }
    // Only files that survived the fade are passed on; the list is empty if all of them were
    // deleted in the meantime.
    filesArrayController()->removeFiles(remaining);
  });
  // The animation deletes itself when it stops, so no member keeps track of it and several fades
  // can overlap.
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// The window knows this sidebar only between appearing and disappearing; viewDidDisappear() resets
// the pointer to null.
void FilesSidebarViewController::viewDidAppear() {
  if (MainWindowController* window = mainWindowController()) window->setSidebarViewController(this);
}

void FilesSidebarViewController::viewDidDisappear() {
  if (MainWindowController* window = mainWindowController()) window->setSidebarViewController(nullptr);
}

}  // namespace shell
