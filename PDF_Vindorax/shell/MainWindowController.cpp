/*
 * Runs the main window: builds its toolbar and menu bar, passes commands to the panes inside it
 * and keeps the buttons in step with the files. Panes are handed in through setters and may be
 * absent, so the commands that need one test for it first. The profile pop-up is filled from the
 * profile store and the target files, and a pick in it chooses the variant those files show. The
 * constructor builds the widgets; windowDidLoad then connects them to the file list, the
 * notifications and the settings.
 */
#include "shell/MainWindowController.h"

#include "inspector/SideInspectorTabViewController.h"
#include "shell/AppActions.h"
#include "shell/AppDelegate.h"
#include "shell/FilesSidebarViewController.h"
#include "shell/MainMenu.h"
#include "shell/MainSplitViewController.h"
#include "shell/RVMainWindow.h"
#include "shell/SidebarsAndMainViewSplitViewController.h"
#include "stages/FileComparisonStageViewController.h"
#include "stages/FileStageTabViewController.h"
#include "widgets/ProfilesPopUpButton.h"
#include "widgets/RVSegmentedControl.h"
#include "widgets/WindowDraggableButton.h"

#include <model/application/DockTile.h>
#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/profiles/CompressionProfile.h>
#include <model/profiles/ProfileStore.h>
#include <model/profiles/ProfileStoreContext.h>
#include <model/settings/Settings.h>

#include <platform/Log.h>
#include <platform/MainQueue.h>
#include <platform/NotificationCenter.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>

namespace shell {

namespace {
constexpr QSize kDefaultWindowSize(1100, 700);
}  // namespace

// The delegate's AppActions must exist before this runs, since the menu and the toolbar take their
// actions from it. The toolbar must be built before a pane is registered: the setters of the stage
// panes call updateZoomAndPreview, which uses the toolbar's widgets without testing them.
MainWindowController::MainWindowController(AppDelegate* appDelegate, QObject* parent)
    : QObject(parent), m_appDelegate(appDelegate), m_window(std::make_unique<RVMainWindow>(this)) {
  m_window->resize(kDefaultWindowSize);
  m_mainMenu = std::make_unique<MainMenu>(m_window->menuBar(), appDelegate->actions());
  connect(m_mainMenu->helpMenu(), &QMenu::aboutToShow, appDelegate, &AppDelegate::updateStatisticsItem);
  // The commands of the window work while it has the focus, also with the menu bar hidden.
  for (Command command : AppActions::allCommands())
    m_window->addAction(appDelegate->actions()->action(command));
  buildToolbar();
  m_mainSplit = new MainSplitViewController(m_window.get());
  m_sidebarsSplit = m_mainSplit->sidebarsSplitViewController();
  m_window->setCentralWidget(m_mainSplit);
}

// Takes back the two registrations windowDidLoad makes outside Qt's signals: the event filter on
// the application and the notification observers, whose callbacks capture this.
MainWindowController::~MainWindowController() {
  qApp->removeEventFilter(this);
  platform::NotificationCenter::defaultCenter().removeObservers(this);
}

// Goes by the widget's top-level window, so a widget in a separate dialog gives null even if the
// main window is the dialog's parent. A null widget gives null too.
MainWindowController* MainWindowController::forWidget(const QWidget* widget) {
  const auto* window = widget ? qobject_cast<const RVMainWindow*>(widget->window()) : nullptr;
  return window ? window->controller() : nullptr;
}

// The slots are plain QWidget pointers so that registerPane can serve them all. The static_cast
// holds because the slot is filled by the setter that takes this very type.
FilesSidebarViewController* MainWindowController::sidebarViewController() const {
  return static_cast<FilesSidebarViewController*>(m_sidebarViewController);
}

// Stores the pane and clears the slot when the pane is destroyed, so the null tests elsewhere can
// be relied on. The old pane is disconnected first; otherwise its later destruction would clear a
// slot that already holds its successor. The lambda refers to the slot itself, so the argument
// must be a member of this object, not a local variable.
void MainWindowController::registerPane(QWidget*& slot, QWidget* pane) {
  if (slot == pane) return;
  if (slot) disconnect(slot, &QObject::destroyed, this, nullptr);
  slot = pane;
  if (pane) connect(pane, &QObject::destroyed, this, [this, &slot] { slot = nullptr; });
}

void MainWindowController::setSidebarViewController(FilesSidebarViewController* controller) {
  registerPane(m_sidebarViewController, controller);
}

stages::FileComparisonStageViewController* MainWindowController::comparisonStageViewController() const {
  return static_cast<stages::FileComparisonStageViewController*>(m_comparisonStage);
}

// The refresh is needed because the zoom control and the enabled rules of the zoom commands depend
// on m_comparisonStage.
void MainWindowController::setComparisonStageViewController(
    stages::FileComparisonStageViewController* controller) {
  registerPane(m_comparisonStage, controller);
  updateZoomAndPreview();
}

stages::FileStageTabViewController* MainWindowController::fileStageTabViewController() const {
  return static_cast<stages::FileStageTabViewController*>(m_fileStageTabViewController);
}

void MainWindowController::setFileStageTabViewController(stages::FileStageTabViewController* controller) {
  registerPane(m_fileStageTabViewController, controller);
  updateZoomAndPreview();
}

model::FilesArrayController* MainWindowController::filesArrayController() const {
  return m_appDelegate->filesArrayController();
}

model::ProfileStoreContext* MainWindowController::managedObjectContext() const {
  return m_appDelegate->managedObjectContext();
}

// Adds the widgets in their order on screen, then sets the handlers of the window's commands. A
// button and its menu item end in the same method: the Zoom In segment and Command::zoomIn both
// call changeZoomLevel(1).
void MainWindowController::buildToolbar() {
  AppActions* actions = m_appDelegate->actions();
  m_toolbar = m_window->addToolBar(tr("Toolbar"));
  m_toolbar->setObjectName(QStringLiteral("mainToolbar"));
  m_toolbar->setMovable(false);
  m_toolbar->setFloatable(false);
  // Keeps the user from hiding the toolbar through the window's context menu.
  m_toolbar->toggleViewAction()->setEnabled(false);
  m_toolbar->setIconSize(QSize(22, 22));

  auto* sidebarButton = new QToolButton(m_toolbar);
  sidebarButton->setDefaultAction(actions->action(Command::toggleSidebar));
  sidebarButton->setAutoRaise(true);
  sidebarButton->setObjectName(QStringLiteral("sidebarButton"));
  m_toolbar->addWidget(sidebarButton);

  m_profilesPopUp = new widgets::ProfilesPopUpButton(m_toolbar);
  m_profilesPopUp->setObjectName(QStringLiteral("compressionProfilesPopUpButton"));
  m_profilesPopUp->setToolTip(tr("Compression profile of the selected files"));
  m_profilesPopUp->setAccessibleName(tr("Compression profile"));
  m_toolbar->addWidget(m_profilesPopUp);

  // The expanding empty widget takes up the free width and pushes the buttons after it to the far
  // end.
  auto* spacer = new QWidget(m_toolbar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  m_toolbar->addWidget(spacer);

  m_saveButton = new widgets::WindowDraggableButton(tr("Save"), m_toolbar);
  m_saveButton->setObjectName(QStringLiteral("saveButton"));
  m_saveAsButton = new widgets::WindowDraggableButton(tr("Save as…"), m_toolbar);
  m_saveAsButton->setObjectName(QStringLiteral("saveAsButton"));
  m_toolbar->addWidget(m_saveButton);
  m_toolbar->addWidget(m_saveAsButton);
  connect(m_saveButton, &QPushButton::clicked, this, &MainWindowController::saveOrSaveAs);
  connect(m_saveAsButton, &QPushButton::clicked, this, &MainWindowController::saveAsOrSaveAll);
  // The buttons are not bound to the actions because Shift changes what they trigger, so their
  // enabled state is copied by hand. It follows the command of the title without Shift. The call
  // below sets the first state, before an action has changed.
  const auto followSave = [this, actions] {
    m_saveButton->setEnabled(actions->action(Command::save)->isEnabled());
    m_saveAsButton->setEnabled(actions->action(Command::saveAs)->isEnabled());
  };
  connect(actions->action(Command::save), &QAction::changed, this, followSave);
  connect(actions->action(Command::saveAs), &QAction::changed, this, followSave);
  followSave();

  m_shareButton = new QToolButton(m_toolbar);
  m_shareButton->setObjectName(QStringLiteral("shareButton"));
  m_shareButton->setIcon(
      QIcon::fromTheme(QStringLiteral("document-send"), QIcon::fromTheme(QStringLiteral("mail-send"))));
  m_shareButton->setToolTip(tr("Share"));
  m_shareButton->setAccessibleName(tr("Share"));
  m_shareButton->setAutoRaise(true);
  m_toolbar->addWidget(m_shareButton);
  // The picker opens on the press, as a menu does.
  connect(m_shareButton, &QToolButton::pressed, this, &MainWindowController::shareFile);

  m_previewButton = new widgets::WindowDraggableButton(tr("Compare"), m_toolbar);
  m_previewButton->setObjectName(QStringLiteral("previewButton"));
  m_previewButton->setCheckable(true);
  m_previewButton->setToolTip(actions->action(Command::togglePreviewStage)->text().remove(QLatin1Char('&')));
  m_toolbar->addWidget(m_previewButton);
  // A click flips the checkable button by itself, whether or not the stage changes. The refresh
  // sets the check mark from the tab really shown.
  connect(m_previewButton, &QPushButton::clicked, this, [this] {
    togglePreviewStage();
    updateZoomAndPreview();
  });

  m_zoomControl = new widgets::RVSegmentedControl(m_toolbar);
  m_zoomControl->setObjectName(QStringLiteral("zoomLeevelSegmentedControl"));
  m_zoomControl->setTrackingMode(widgets::RVSegmentedControl::TrackingMode::momentary);
  m_zoomControl->addSegment(QIcon::fromTheme(QStringLiteral("zoom-out")), tr("Zoom Out"),
                            QStringLiteral("zoomOutSegment"));
  m_zoomControl->addSegment(QIcon::fromTheme(QStringLiteral("zoom-in")), tr("Zoom In"),
                            QStringLiteral("zoomInSegment"));
  // A widget in a QToolBar is shown and hidden through the action addWidget returns, so that
  // action is kept for updateZoomAndPreview.
  m_zoomItem = m_toolbar->addWidget(m_zoomControl);
  connect(m_zoomControl, &widgets::RVSegmentedControl::segmentClicked, this,
          &MainWindowController::changeZoomLevel);

  // The order of the segments is the pane index switchInspectorView takes: 0 for the information,
  // 1 for the profile.
  m_inspectorControl = new widgets::RVSegmentedControl(m_toolbar);
  m_inspectorControl->setObjectName(QStringLiteral("inspectorSegmentedControl"));
  m_inspectorControl->addSegment(QIcon::fromTheme(QStringLiteral("document-properties")),
                                 tr("Document Information"), QStringLiteral("informationSegment"));
  m_inspectorControl->addSegment(QIcon::fromTheme(QStringLiteral("configure")), tr("Compression Profile"),
                                 QStringLiteral("profileSegment"));
  m_toolbar->addWidget(m_inspectorControl);
  connect(m_inspectorControl, &widgets::RVSegmentedControl::segmentClicked, this,
          &MainWindowController::switchInspectorView);

  actions->setHandler(Command::togglePreviewStage, [this] {
    togglePreviewStage();
    updateZoomAndPreview();
  });
  // This rule and the zoom rules below read the pane pointers, which is why the setters of those
  // panes end in a call that updates the enabled states.
  actions->setEnabledRule(Command::togglePreviewStage,
                          [this] { return m_fileStageTabViewController != nullptr; });
  actions->setHandler(Command::toggleCompressionProfileSettings,
                      [this] { toggleCompressionProfileSettings(); });
  actions->setHandler(Command::showInformationInspector, [this] { switchInspectorView(0); });
  actions->setHandler(Command::showProfileInspector, [this] { switchInspectorView(1); });
  actions->setHandler(Command::zoomIn, [this] { changeZoomLevel(1); });
  actions->setHandler(Command::zoomOut, [this] { changeZoomLevel(0); });
  actions->setHandler(Command::zoomToFitSize, [this] {
    if (m_comparisonStage) comparisonStageViewController()->zoomToFitSize();
  });
  for (Command zoom : {Command::zoomIn, Command::zoomOut, Command::zoomToFitSize})
    actions->setEnabledRule(zoom, [this] { return m_comparisonStage != nullptr; });
  actions->setHandler(Command::toggleFullScreen, [this] { setFullScreen(!m_window->isFullScreen()); });
}

// Makes the connections that live as long as the window, so it must run once; a second call would
// double the reactions. The pop-up is filled first, before its signals are connected.
void MainWindowController::windowDidLoad() {
  rebuildCompressionProfilesMenu();
  model::FilesArrayController* files = filesArrayController();
  // Joins a burst of state changes into one rebuild: the first schedules it, and those that arrive
  // before it runs return at the flag. Five changes within the delay cost one rebuild. The flag is
  // cleared before the rebuild, so a later change can schedule the next.
  connect(files, &model::FilesArrayController::selectedCompressedFileStateChanged, this, [this] {
    if (m_rebuildScheduled) return;
    m_rebuildScheduled = true;
    platform::MainQueue::after(
        WindowDelay::rebuildAfterStateChange,
        [this] {
          m_rebuildScheduled = false;
          if (firstTargetOriginalFile()) rebuildCompressionProfilesMenu();
        },
        this);
  });
  platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(QString::fromLatin1(model::RVCompressionHasBeenSuccessfullNotification), this,
                     [this](QObject* object) { successReaction(object); });
  center.addObserver(QString::fromLatin1(model::CompressionProfileHasBeenRenamedNotification), this,
                     [this](QObject*) { rebuildCompressionProfilesMenu(); });
  // The notification announces a deletion still to come, so the rebuild waits; a list fetched at
  // once could still hold the profile.
  center.addObserver(
      QString::fromLatin1(model::CompressionProfileWillBeDeletedNotification), this, [this](QObject*) {
        platform::MainQueue::after(
            WindowDelay::rebuildAfterProfileDeletion, [this] { rebuildCompressionProfilesMenu(); }, this);
      });
  connect(m_profilesPopUp, &widgets::ProfilesPopUpButton::menuWillOpen, this,
          &MainWindowController::menuWillOpen);
  connect(m_profilesPopUp, &widgets::ProfilesPopUpButton::menuDidClose, this,
          &MainWindowController::menuDidClose);
  // QComboBox emits activated for a choice by the user, not for setCurrentIndex, so a rebuild does
  // not change the files' variants. The Edit row is told from a profile by its tag, not by its
  // position.
  connect(m_profilesPopUp, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    if (m_profilesPopUp->itemData(index, widgets::ProfilesPopUpButton::TagRole).toInt() ==
        widgets::ProfilesPopUpButton::editItemTag)
      showCompressionProfilesPreferences();
    else
      selectCompressedFile();
  });
  qApp->installEventFilter(this);

  model::Settings settings;
  if (settings.SideInspectorIsVisable()) {
    // The index is read now and applied after the delay, when the file stage may have been
    // registered; without it nothing is restored. The inspector is set directly because
    // switchInspectorView would collapse it if the same pane were already showing.
    const int index = int(settings.SideInspectorSelectedItem());
    platform::MainQueue::after(
        WindowDelay::restoreSideInspector,
        [this, index] {
          if (!m_fileStageTabViewController) return;
          if (SplitViewItem* item = fileStageTabViewController()->sideInspectorTabViewSplitViewItem())
            item->setCollapsed(false);
          m_inspectorControl->setSelectedSegment(index);
          if (auto* inspector = fileStageTabViewController()->sideInspectorTabViewController())
            inspector->setSelectedTabViewItemIndex(index);
        },
        this);
  }
  const auto update = [this] { updateZoomAndPreview(); };
  connect(files, &model::ExtendedArrayController::selectedObjectsChanged, this, update);
}

void MainWindowController::showWindow() {
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
  updateZoomAndPreview();
}

model::OriginalPDFFile* MainWindowController::firstTargetOriginalFile() const {
  const QList<model::OriginalPDFFile*> targets = filesArrayController()->targetFiles();
  return targets.isEmpty() ? nullptr : targets.first();
}

// Fills the pop-up anew: Edit in row 0, a separator in row 1, the profiles from row 2. With the
// menu closed it selects the profile of the variant shown by the first target file, or the default
// profile if there is none. With the menu open it shows the variants' own titles and keeps the row
// that menuWillOpen saved.
void MainWindowController::rebuildCompressionProfilesMenu() {
  model::OriginalPDFFile* file = firstTargetOriginalFile();
  model::ProfileStoreContext* context = managedObjectContext();
  QList<model::CompressionProfile*> profiles = context->fetchProfiles();
  // An empty store is filled with the factory profiles and read again, so the menu offers more
  // than Edit.
  if (profiles.isEmpty()) {
    model::createFactoryProfiles(*context);
    profiles = context->fetchProfiles();
  }
  // Clearing and refilling moves the current index several times; the blocker keeps those steps
  // from listeners until the function returns.
  const QSignalBlocker blocker(m_profilesPopUp);
  m_profilesPopUp->clear();
  m_profilesPopUp->addItem(tr("Edit"));
  m_profilesPopUp->setItemData(0, widgets::ProfilesPopUpButton::editItemTag,
                               widgets::ProfilesPopUpButton::TagRole);
  m_profilesPopUp->setItemIcon(0, QIcon::fromTheme(QStringLiteral("document-edit")));
  m_profilesPopUp->insertSeparator(1);
  const model::CompressionProfile* fallback = model::defaultProfile(*context);
  const model::CompressedPDFFile* shown = file ? file->selectedCompressedFile() : nullptr;
  const QString shownUuid =
      shown && shown->compressionProfile() ? shown->compressionProfile()->uuid() : QString();
  int selected = -1;
  for (model::CompressionProfile* profile : profiles) {
    QString title = profile->title();
    // The variant's title appears in the open list only, so the closed button shows the plain
    // profile title. A variant still compressing keeps the plain title too.
    if (m_menuIsOpen && file) {
      if (const model::CompressedPDFFile* variant = file->compressedFile(profile);
          variant && !variant->isCompressing())
        title = variant->menuTitle();
    }
    // The profile goes in as a QObject pointer, the type selectCompressedFile reads back. The
    // separator counts as a row, so the first profile makes the count 3 and gets index 2.
    m_profilesPopUp->addItem(title, QVariant::fromValue<QObject*>(profile));
    const int index = m_profilesPopUp->count() - 1;
    if (m_menuIsOpen) continue;
    // Profiles are compared by uuid, not by address. The default counts only when no variant is
    // shown, and the first match wins.
    const bool matches =
        shown ? profile->uuid() == shownUuid : fallback && profile->uuid() == fallback->uuid();
    if (matches && selected < 0) selected = index;
  }
  // The loop looks for no match while the menu is open, so the saved row is put back. If nothing
  // matched with the menu closed, the index is -1 and the pop-up shows no selection.
  if (m_menuIsOpen) {
    if (const auto kept = m_profilesPopUp->selectedCompressionProfileMenuItemIndex())
      m_profilesPopUp->setCurrentIndex(*kept);
  } else {
    m_profilesPopUp->setCurrentIndex(selected);
  }
}

// The index must be saved before the rebuild, which clears the pop-up. The flag must be set before
// it too, as it decides which titles are used.
void MainWindowController::menuWillOpen() {
  m_menuIsOpen = true;
  m_profilesPopUp->setSelectedCompressionProfileMenuItemIndex(m_profilesPopUp->currentIndex());
  rebuildCompressionProfilesMenu();
}

// Edit is a command, not a profile, so it must not stay selected. If it is current when the menu
// closes, the row saved by menuWillOpen comes back after a delay; a profile row is left as it is.
void MainWindowController::menuDidClose() {
  m_menuIsOpen = false;
  if (m_profilesPopUp->currentIndex() < 0) return;
  if (m_profilesPopUp->currentData(widgets::ProfilesPopUpButton::TagRole).toInt() !=
      widgets::ProfilesPopUpButton::editItemTag)
    return;
  platform::MainQueue::after(
      WindowDelay::reselectAfterEdit,
      [this] {
        if (const auto kept = m_profilesPopUp->selectedCompressionProfileMenuItemIndex()) {
          // Blocked because this puts back the old display and is no new choice.
          const QSignalBlocker blocker(m_profilesPopUp);
          m_profilesPopUp->setCurrentIndex(*kept);
        }
      },
      this);
}

// Gives the target files the variant that belongs to the picked profile, then switches to tab 1. A
// file without a variant for that profile is logged and keeps its selection; the others are still
// handled.
void MainWindowController::selectCompressedFile() {
  const int index = m_profilesPopUp->currentIndex();
  auto* profile = qobject_cast<model::CompressionProfile*>(
      m_profilesPopUp->itemData(index, widgets::ProfilesPopUpButton::ProfileRole).value<QObject*>());
  for (model::OriginalPDFFile* file : filesArrayController()->targetFiles()) {
    if (!profile) {
      platform::log(QStringLiteral("ERROR: #WREhzr; - ") +
                    (index < 0 ? QStringLiteral("Untiteled") : m_profilesPopUp->itemText(index)));
      continue;
    }
    model::CompressedPDFFile* variant = file->compressedFile(profile);
    if (!variant) {
      platform::log(QStringLiteral("ERROR: #<dfdfs; . "));
      continue;
    }
    file->setSelectedCompressedFile(variant);
  }
  if (m_fileStageTabViewController) fileStageTabViewController()->setSelectedTabViewItemIndex(1);
}

void MainWindowController::showCompressionProfilesPreferences() {
  m_appDelegate->showCompressionProfilesPreferences();
}

// The menu is rebuilt for whichever variant has finished, as its title may have changed. The
// comparison opens only if the setting allows it and the finished variant is the one shown for the
// first target file, so work on other files does not switch the view.
void MainWindowController::successReaction(QObject* object) {
  rebuildCompressionProfilesMenu();
  if (!model::Settings().ShowComparisonModeAutomatically()) return;
  const auto* variant = qobject_cast<model::CompressedPDFFile*>(object);
  const model::OriginalPDFFile* file = firstTargetOriginalFile();
  const model::CompressedPDFFile* shown = file ? file->selectedCompressedFile() : nullptr;
  if (variant != shown) return;
  // Tab 2 is the comparison. The test is needed because the call toggles and would leave a
  // comparison already open.
  if (m_fileStageTabViewController && fileStageTabViewController()->selectedTabViewItemIndex() != 2)
    togglePreviewStage();
}

// Segment 0 zooms out and 1 zooms in, in the order buildToolbar added them; other values do
// nothing.
void MainWindowController::changeZoomLevel(int segment) {
  if (!m_comparisonStage) return;
  if (segment == 0) comparisonStageViewController()->zoomOut();
  if (segment == 1) comparisonStageViewController()->zoomIn();
}

// Choosing the pane already on show closes the inspector; another choice opens it at that pane.
// For example, with pane 0 open, 0 collapses it and 1 changes to the profile. The result is stored
// in the settings, where windowDidLoad finds it at the next start.
void MainWindowController::switchInspectorView(int paneIndex) {
  if (!m_fileStageTabViewController) return;
  auto* inspector = fileStageTabViewController()->sideInspectorTabViewController();
  SplitViewItem* item = fileStageTabViewController()->sideInspectorTabViewSplitViewItem();
  if (!inspector || !item) return;
  model::Settings settings;
  if (inspector->selectedTabViewItemIndex() == paneIndex && !item->isCollapsed()) {
    item->setCollapsed(true);
    settings.setSideInspectorIsVisable(false);
    settings.setSideInspectorSelectedItem(-1);
    return;
  }
  if (item->isCollapsed()) item->setCollapsed(false);
  inspector->setSelectedTabViewItemIndex(paneIndex);
  m_inspectorControl->setSelectedSegment(paneIndex);
  settings.setSideInspectorIsVisable(true);
  settings.setSideInspectorSelectedItem(paneIndex);
}

// Shares the selected variants of the target files, limited to those compressed successfully. The
// picker opens from the callback that brings the count of outstanding copies to zero.
void MainWindowController::shareFile() {
  QList<model::CompressedPDFFile*> variants;
  for (model::OriginalPDFFile* file : filesArrayController()->targetFiles())
    if (model::CompressedPDFFile* variant = file->selectedCompressedFile();
        variant && variant->state() == model::CompressionState::successful)
      variants << variant;
  // The action starts on the press, so the button is released by hand and does not stay down under
  // the picker.
  m_shareButton->setDown(false);
  if (variants.isEmpty()) return;
  // Copies named like the originals are made in the background; the picker follows.
  auto urls = std::make_shared<QList<QUrl>>();
  // The list and the counter are shared by the callbacks and outlive this function. With three
  // variants the counter goes 3, 2, 1, 0, and the last callback goes on. This relies on one
  // callback for each variant, also when a copy fails.
  auto remaining = std::make_shared<int>(int(variants.size()));
  QPointer<MainWindowController> self(this);
  for (model::CompressedPDFFile* variant : variants) {
    variant->temporaryFileURLWithOriginalName([self, urls, remaining](const QUrl& url, const QString&) {
      if (!url.isEmpty()) urls->append(url);
      // The counter goes down first in the condition, so a failed copy, with its empty URL, is
      // counted too. The QPointer is null if the controller has gone in the meantime, and with no
      // URL there is nothing to offer.
      if (--*remaining > 0 || !self || urls->isEmpty()) return;
      QMenu picker(self->m_shareButton);
      QAction* mail = picker.addAction(QIcon::fromTheme(QStringLiteral("mail-send")), tr("Send by E-Mail…"));
      QAction* copy = picker.addAction(QIcon::fromTheme(QStringLiteral("edit-copy")), tr("Copy Files"));
      // Mail is sent through xdg-email, so the item is disabled where that program is not found.
      mail->setEnabled(!QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty());
      QAction* chosen =
          picker.exec(self->m_shareButton->mapToGlobal(QPoint(0, self->m_shareButton->height())));
      if (chosen == mail) {
        QStringList arguments;
        // Two files a.pdf and b.pdf give the arguments --attach a.pdf --attach b.pdf. They are
        // passed as a list without a shell, so spaces in a path need no quoting.
        for (const QUrl& file : *urls) arguments << QStringLiteral("--attach") << file.toLocalFile();
        QProcess::startDetached(QStringLiteral("xdg-email"), arguments);
      } else if (chosen == copy) {
        // The clipboard takes ownership of the data, so it is not deleted here.
        auto* data = new QMimeData;
        data->setUrls(*urls);
        QGuiApplication::clipboard()->setMimeData(data);
      }
    });
  }
}

// The sidebar's split item is reached through the file stage, so without that pane the command
// does nothing.
void MainWindowController::toggleSidebar() {
  if (!m_fileStageTabViewController) return;
  if (SplitViewItem* item = fileStageTabViewController()->sidebarSplitViewItem())
    item->setCollapsed(!item->isCollapsed());
}

void MainWindowController::toggleCompressionProfileSettings() {
  if (!m_fileStageTabViewController) return;
  SplitViewItem* item = fileStageTabViewController()->sideInspectorTabViewSplitViewItem();
  if (!item) return;
  item->setCollapseBehavior(SplitViewItem::CollapseBehavior::useConstraints);
  item->setCollapsed(!item->isCollapsed());
}

// Writes the setting and leaves the view alone; MainSplitViewController watches the key and
// collapses or expands the bar.
void MainWindowController::toggleShowStatusbar() {
  model::Settings settings;
  settings.setShowStatusbar(!settings.ShowStatusbar());
}

void MainWindowController::togglePreviewStage() {
  if (m_fileStageTabViewController) fileStageTabViewController()->togglePreviewStage();
}

// Brings the preview button, the zoom control and the commands into line with the current tab and
// selection. The button stays enabled during a comparison even with no target file, so the user
// can leave it.
void MainWindowController::updateZoomAndPreview() {
  const bool comparing =
      m_fileStageTabViewController && fileStageTabViewController()->selectedTabViewItemIndex() == 2;
  m_previewButton->setChecked(comparing);
  m_previewButton->setEnabled(m_fileStageTabViewController != nullptr &&
                              (comparing || firstTargetOriginalFile() != nullptr));
  m_zoomItem->setVisible(comparing);
  m_zoomControl->setEnabled(m_comparisonStage != nullptr);
  m_appDelegate->actions()->updateEnabledStates();
}

// The geometry is kept before the switch, while it is still the normal one; storeWindowFrame falls
// back on it.
void MainWindowController::setFullScreen(bool fullScreen) {
  if (fullScreen == m_window->isFullScreen()) return;
  if (fullScreen) {
    m_normalGeometry = m_window->geometry();
    m_window->showFullScreen();
  } else {
    m_window->showNormal();
  }
}

// Reads the state from the window, so the check mark is also right when the change did not come
// through setFullScreen.
void MainWindowController::windowStateChanged() {
  m_appDelegate->actions()->action(Command::toggleFullScreen)->setChecked(m_window->isFullScreen());
}

// The version is put in lower case first, so "1.0-Beta2" matches as well.
void MainWindowController::showBetaDockBadge() {
  if (QCoreApplication::applicationVersion().toLower().contains(QLatin1String("beta")))
    m_appDelegate->dockTile()->setMark(QStringLiteral("BETA"));
}

void MainWindowController::storeWindowFrame() {
  // The frame of the window as it is when not full screen (nor maximised).
  QRect frame =
      m_window->isFullScreen() || m_window->isMaximized() ? m_window->normalGeometry() : m_window->geometry();
  // normalGeometry may be invalid, so the frame saved by setFullScreen is the second choice. If
  // that is invalid too, the values stored earlier are kept.
  if (!frame.isValid()) frame = m_normalGeometry;
  if (!frame.isValid()) return;
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  defaults.setValue(QLatin1String(model::SettingsKey::MainWindowX), double(frame.x()));
  defaults.setValue(QLatin1String(model::SettingsKey::MainWindowY), double(frame.y()));
  defaults.setValue(QLatin1String(model::SettingsKey::MainWindowWidth), double(frame.width()));
  defaults.setValue(QLatin1String(model::SettingsKey::MainWindowHeight), double(frame.height()));
  model::Settings().setWindowIsFullScreen(m_window->isFullScreen());
}

// The frame is stored before the setting is read, so it is kept whether or not closing quits the
// application.
void MainWindowController::windowWillClose() {
  storeWindowFrame();
  if (!model::Settings().ClosingWindowQuitsApp()) return;
  // A quit the user cancels leaves the window open again.
  connect(m_appDelegate, &AppDelegate::quitCancelled, this, &MainWindowController::showWindow,
          Qt::SingleShotConnection);
  // The quit is queued so that it does not run inside the handling of the close. The connection
  // above is made first, so a cancelled quit finds it in place.
  platform::MainQueue::async([delegate = m_appDelegate] {
    if (delegate) delegate->terminate();
  });
}

// The titles must match what saveOrSaveAs and saveAsOrSaveAll do for the same modifier.
void MainWindowController::updateSaveButtonTitles(Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::ShiftModifier) {
    m_saveButton->setText(tr("Save as…"));
    m_saveAsButton->setText(tr("Save all"));
  } else {
    m_saveButton->setText(tr("Save"));
    m_saveAsButton->setText(tr("Save as…"));
  }
}

// Reads Shift at the moment of the click, not from the title. Triggering a disabled action does
// nothing, so a click with Shift still respects the state of Save as.
void MainWindowController::saveOrSaveAs() {
  AppActions* actions = m_appDelegate->actions();
  (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier ? actions->action(Command::saveAs)
                                                            : actions->action(Command::save))
      ->trigger();
}

void MainWindowController::saveAsOrSaveAll() {
  AppActions* actions = m_appDelegate->actions();
  (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier ? actions->action(Command::saveAllFilesAtOnce)
                                                            : actions->action(Command::saveAs))
      ->trigger();
}

// Sits on the application, so Shift is noticed whichever widget has the focus. It changes the
// titles and passes the event on; the base class returns false, so nothing is swallowed.
bool MainWindowController::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Shift) {
      // The modifiers of the event are those before it; the key itself decides.
      updateSaveButtonTitles(event->type() == QEvent::KeyPress ? Qt::ShiftModifier : Qt::NoModifier);
    }
  } else if (event->type() == QEvent::ApplicationDeactivate) {
    // If Shift is let go while another application is active, no release arrives here, so the
    // titles are reset on leaving.
    updateSaveButtonTitles(Qt::NoModifier);
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace shell
