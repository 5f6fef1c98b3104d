/*
 * Keeps the page shown and the files sidebar in step with the number of listed files. A count
 * change picks the page at once, while sidebar moves are queued and check the count again when
 * they run. Show and hide events are reduced to one appear and one disappear call each, which
 * register the area with the main window and add or remove the observers for the sidebar setting
 * and for started compressions. The file count connection is made once and stays while the area is
 * hidden.
 */
#include "stages/FileStageTabViewController.h"

#include "inspector/SideInspectorTabViewController.h"
#include "shell/AppDelegate.h"
#include "shell/FilesSidebarViewController.h"
#include "shell/MainWindowController.h"
#include "shell/SplitViewController.h"
#include "shell/SplitViewItem.h"
#include "stages/FileComparisonStageViewController.h"
#include "stages/FileCompressionResultStageViewController.h"
#include "stages/FileDropStageViewController.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/settings/Settings.h>

#include <platform/Log.h>
#include <platform/MainQueue.h>
#include <platform/UserDefaults.h>

#include <QAction>
#include <QHideEvent>
#include <QShowEvent>

namespace stages {

FileStageTabViewController::FileStageTabViewController(QWidget* parent)
    : shell::TabViewController(parent),
      m_dropStage(new FileDropStageViewController(this)),
      m_resultStage(new FileCompressionResultStageViewController(this)),
      m_comparisonStage(new FileComparisonStageViewController(this)) {
  setObjectName(QStringLiteral("FileStageTabViewController"));
  setMinimumWidth(320);
  setFocusPolicy(Qt::StrongFocus);
  m_dropStage->setObjectName(QStringLiteral("DropFiles"));
  m_resultStage->setObjectName(QString::fromLatin1(resultStageIdentifier));
  m_comparisonStage->setObjectName(QString::fromLatin1(comparisonStageIdentifier));
  // The pages get the indices 0, 1 and 2 in this order, which must match the Tab enum, because the
  // code compares currentIndex() with its values. The first page added becomes current at once;
  // the connection below is made afterwards, so its handler does not run for that.
  addWidget(m_dropStage);
  addWidget(m_resultStage);
  addWidget(m_comparisonStage);
  // The preview button and the zoom control follow the stage shown.
  connect(this, &QStackedWidget::currentChanged, this, [this] {
    if (shell::MainWindowController* window = shell::MainWindowController::forWidget(this))
      window->updateZoomAndPreview();
  });
}

// Covers destruction while still shown: when the QWidget destructor hides the widget, this class's
// hideEvent is no longer reached. After a normal disappearance the id is 0 and nothing is removed
// twice.
FileStageTabViewController::~FileStageTabViewController() {
  if (m_compressionHasStartedObserver)
    platform::NotificationCenter::defaultCenter().removeObserver(m_compressionHasStartedObserver);
}

// Without an application delegate a debug build stops at the assertion, while a release build
// returns null, so callers test the result.
model::FilesArrayController* FileStageTabViewController::filesArrayController() const {
  shell::AppDelegate* delegate = shell::AppDelegate::shared();
  Q_ASSERT_X(delegate, "FileStageTabViewController", "there is no application delegate");
  return delegate ? delegate->filesArrayController() : nullptr;
}

// Spontaneous events come from the window system, for example when a minimised window is restored,
// and do not count as appearing. m_visible pairs the calls, so viewDidAppear cannot run twice
// without viewDidDisappear in between.
void FileStageTabViewController::showEvent(QShowEvent* event) {
  shell::TabViewController::showEvent(event);
  if (event->spontaneous() || m_visible) return;
  m_visible = true;
  viewDidAppear();
}

void FileStageTabViewController::hideEvent(QHideEvent* event) {
  shell::TabViewController::hideEvent(event);
  if (event->spontaneous() || !m_visible) return;
  m_visible = false;
  viewDidDisappear();
}

void FileStageTabViewController::viewDidAppear() {
  // The file count is followed from the first appearance on, for as long as the controller
  // lives; the first call shows the stage for the files listed now.
  if (!m_followsFileCount) {
    // Set once and not reset on disappearing; a second connection would run fileCountDidChange
    // twice for each change.
    m_followsFileCount = true;
    if (model::FilesArrayController* files = filesArrayController())
      connect(files, &model::ExtendedArrayController::arrangedObjectsChanged, this,
              &FileStageTabViewController::fileCountDidChange);
    fileCountDidChange();
  }
  if (shell::MainWindowController* window = shell::MainWindowController::forWidget(this))
    window->setFileStageTabViewController(this);

  // With the automatic mode off, the sidebar is opened here, on appearing and whenever the setting
  // changes. Switching the mode on moves nothing by itself; the next count change does.
  const auto followSetting = [this] {
    if (model::Settings().ShowSidebarAutomatically()) return;
    if (shell::SplitViewItem* sidebar = sidebarSplitViewItem()) sidebar->setCollapsed(false);
  };
  // The handle is kept so that viewDidDisappear can disconnect it; otherwise each appearance would
  // add one more handler.
  m_showSidebarAutomaticallyObserver =
      connect(&platform::UserDefaults::standard(), &platform::UserDefaults::valueChanged, this,
              [followSetting](const QString& key) {
                if (key == QLatin1String(model::SettingsKey::ShowSidebarAutomatically)) followSetting();
              });
  followSetting();

  // A compression that starts while the comparison is open leaves the user there; from the other
  // pages it leads to the result.
  m_compressionHasStartedObserver = platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(model::RVCompressionHasStartedNotification), this, [this](QObject*) {
        if (currentIndex() != comparisonStage) setCurrentIndex(resultStage);
      });
  setFocus();
}

// Undoes what viewDidAppear set up, apart from the file count connection. The window's entry is
// cleared only if it still names this object, so another area registered meanwhile keeps its
// place.
void FileStageTabViewController::viewDidDisappear() {
  if (shell::MainWindowController* window = shell::MainWindowController::forWidget(this))
    if (window->fileStageTabViewController() == this) window->setFileStageTabViewController(nullptr);
  disconnect(m_showSidebarAutomaticallyObserver);
  if (m_compressionHasStartedObserver)
    platform::NotificationCenter::defaultCenter().removeObserver(m_compressionHasStartedObserver);
  m_compressionHasStartedObserver = 0;
}

// The count, the setting and the sidebar are all read when the step runs. If the list empties and
// three files arrive within 0.15 s, the queued collapse finds 3 instead of 0 and is dropped. Both
// callbacks are plain function pointers, so only lambdas without captures can be passed.
void FileStageTabViewController::afterCountCheck(double delay, bool (*stillWanted)(int count),
                                                 void (*step)(shell::SplitViewItem*)) {
  platform::MainQueue::after(
      delay,
      [this, stillWanted, step] {
        // The list may have changed meanwhile; a step for a count that no longer holds is dropped.
        model::FilesArrayController* files = filesArrayController();
        if (!files || !stillWanted(files->rowCount()) || !model::Settings().ShowSidebarAutomatically())
          return;
        if (shell::SplitViewItem* sidebar = sidebarSplitViewItem()) step(sidebar);
      },
      this);
}

// No files leads to the drop stage and exactly one file to the result stage, even from the
// comparison. With two or more the current page stays, unless it is the drop stage: going from 3
// files to 2 keeps an open comparison, going on to 1 closes it.
void FileStageTabViewController::fileCountDidChange() {
  model::FilesArrayController* files = filesArrayController();
  if (!files) return;
  const int count = files->rowCount();
  const bool automatic = model::Settings().ShowSidebarAutomatically();
  // Null both when the automatic mode is off and when no sidebar is found, so the branches below
  // need only one test.
  shell::SplitViewItem* sidebar = automatic ? sidebarSplitViewItem() : nullptr;
  const auto collapse = [](shell::SplitViewItem* item) { item->setCollapsed(true); };
  const auto expand = [](shell::SplitViewItem* item) { item->setCollapsed(false); };
  if (count == 0) {
    if (sidebar)
      afterCountCheck(
          kCollapseWhenEmptySeconds, [](int n) { return n == 0; }, collapse);
    setCurrentIndex(dropStage);
  } else if (count == 1) {
    // The sidebar's state is tested now, not after the delay. Going from 2 files to 1 and back
    // within 0.05 s drops the collapse, and no expand is queued because the sidebar never closed.
    if (sidebar && !sidebar->isCollapsed())
      afterCountCheck(
          kCollapseForOneFileSeconds, [](int n) { return n == 1; }, collapse);
    setCurrentIndex(resultStage);
  } else {
    if (sidebar && sidebar->isCollapsed())
      afterCountCheck(
          kExpandForSeveralFilesSeconds, [](int n) { return n >= 2; }, expand);
    // Files that came all at once into an empty list leave the drop stage too.
    if (currentIndex() == dropStage) setCurrentIndex(resultStage);
  }
}

// Finds the first split view item whose controller is of the given class or derived from it. The
// split view must be the direct parent; with another parent the result is null in a release build.
shell::SplitViewItem* FileStageTabViewController::itemOf(const QMetaObject& type) {
  auto* split = qobject_cast<shell::SplitViewController*>(parentWidget());
  Q_ASSERT_X(split, "FileStageTabViewController", "the stage area sits in a split view");
  if (!split) return nullptr;
  for (shell::SplitViewItem* item : split->splitViewItems())
    if (item->viewController() && type.cast(item->viewController())) return item;
  return nullptr;
}

// A failed search is not remembered, so the next call tries again. The QPointer turns null when
// the item is destroyed, which also leads to a new search.
shell::SplitViewItem* FileStageTabViewController::sidebarSplitViewItem() {
  if (!m_sidebarItem) m_sidebarItem = itemOf(shell::FilesSidebarViewController::staticMetaObject);
  return m_sidebarItem;
}

shell::SplitViewItem* FileStageTabViewController::sideInspectorTabViewSplitViewItem() {
  if (!m_inspectorItem) m_inspectorItem = itemOf(inspector::SideInspectorTabViewController::staticMetaObject);
  return m_inspectorItem;
}

inspector::SideInspectorTabViewController* FileStageTabViewController::sideInspectorTabViewController() {
  shell::SplitViewItem* item = sideInspectorTabViewSplitViewItem();
  return item ? qobject_cast<inspector::SideInspectorTabViewController*>(item->viewController()) : nullptr;
}

// Leaving the comparison works even with an empty list; only entering it needs a file.
void FileStageTabViewController::togglePreviewStage() {
  if (currentIndex() == comparisonStage) {
    setCurrentIndex(resultStage);
    return;
  }
  // With no file listed there is nothing to compare.
  model::FilesArrayController* files = filesArrayController();
  if (!files || files->rowCount() == 0) return;
  shell::MainWindowController* window = shell::MainWindowController::forWidget(this);
  // The zoom control is made visible before the page changes, since the change runs the
  // currentChanged handler that updates zoom and preview. If the control is missing, this is only
  // logged and the page still changes.
  if (window && window->zoomLeevelSegmentedControl() && window->zoomLeevelToolbarItem())
    window->zoomLeevelToolbarItem()->setVisible(true);
  else
    platform::log(QStringLiteral("WARNING #wizb5KSD"));
  setCurrentIndex(comparisonStage);
}

}  // namespace stages
