/*
 * Builds the main window's row of panes: files sidebar, stage and side inspector. Each pane goes
 * through insertSplitViewItem(), which remembers the sidebar's and the inspector's items and sets
 * their first state. The base class stores and restores the divider positions. When the inspector
 * collapses, the window's segmented control is cleared to match.
 */
#include "shell/SidebarsAndMainViewSplitViewController.h"

#include "inspector/SideInspectorTabViewController.h"
#include "preferences/CompressionProfileSettingsViewController.h"
#include "shell/FilesSidebarViewController.h"
#include "shell/MainWindowController.h"
#include "stages/FileStageTabViewController.h"
#include "widgets/RVSegmentedControl.h"

#include <model/settings/Settings.h>

namespace shell {

namespace {
constexpr int kSidebarWidth = 260;
constexpr int kStageWidth = 600;
}  // namespace

SidebarsAndMainViewSplitViewController::SidebarsAndMainViewSplitViewController(QWidget* parent)
    : SplitViewController(Qt::Horizontal, parent) {
  setObjectName(QStringLiteral("SidebarsAndMainViewSplitViewController"));
  auto* sidebar = new FilesSidebarViewController;
  auto* stage = new stages::FileStageTabViewController;
  // The profile editor is the side inspector's second pane.
  auto* sideInspector = new inspector::SideInspectorTabViewController;
  // The override below runs for these calls and fills the member pointers, which the end of this
  // constructor relies on.
  insertSplitViewItem(new SplitViewItem(sidebar), 0);
  insertSplitViewItem(new SplitViewItem(stage), 1);
  insertSplitViewItem(new SplitViewItem(sideInspector), 2);
  // Only the stage has a stretch factor, so it takes up the width when the window grows.
  setStretchFactor(1, 1);
  // Exempts the stage from the base class's setting that lets panes be dragged shut. It works by
  // index, so the pane must have been inserted.
  setCollapsible(1, false);
  setSizes({kSidebarWidth, kStageWidth, 0});
  // Restores stored positions over the default sizes above, so it has to follow both them and the
  // insertions.
  setAutosaveName(QString::fromLatin1(autosaveNameText));
  // Asked again because the restored sizes may have closed the sidebar that was opened on
  // insertion.
  if (model::Settings().ShowSidebarAlways()) m_sidebarSplitViewItem->setCollapsed(false);
}

inspector::SideInspectorTabViewController*
SidebarsAndMainViewSplitViewController::informationInspectorTabViewController() const {
  // The cast is sound because the pointer is only ever set from a qobject_cast to this type; null
  // stays null.
  return static_cast<inspector::SideInspectorTabViewController*>(
      m_informationInspectorTabViewController.data());
}

FilesSidebarViewController* SidebarsAndMainViewSplitViewController::filesSidebar() const {
  return m_sidebarSplitViewItem
             ? qobject_cast<FilesSidebarViewController*>(m_sidebarSplitViewItem->viewController())
             : nullptr;
}

// The sidebar and the profile editor are recognised by type, at any index; any other pane counts
// as the inspector if it is inserted at 2.
void SidebarsAndMainViewSplitViewController::insertSplitViewItem(SplitViewItem* item, int index) {
  SplitViewController::insertSplitViewItem(item, index);
  QWidget* pane = item->viewController();
  if (qobject_cast<FilesSidebarViewController*>(pane)) {
    m_sidebarSplitViewItem = item;
    if (model::Settings().ShowSidebarAlways()) item->setCollapsed(false);
  } else if (auto* editor = qobject_cast<preferences::CompressionProfileSettingsViewController*>(pane)) {
    editor->setIsPartOfPreferences(false);
  } else if (index == 2) {
    m_inspectorSplitViewItem = item;
    m_informationInspectorTabViewController = qobject_cast<inspector::SideInspectorTabViewController*>(pane);
    pane->setMinimumWidth(0);
    item->setCollapsed(true);
    // Connected after the pane was collapsed, so that this first collapse does not reach the slot.
    connect(item, &SplitViewItem::collapsedChanged, this,
            &SidebarsAndMainViewSplitViewController::inspectorCollapsedChanged);
  }
}

void SidebarsAndMainViewSplitViewController::inspectorCollapsedChanged(bool collapsed) {
  // Opening the inspector changes nothing here; only closing it clears the segments.
  if (!collapsed) return;
  MainWindowController* window = MainWindowController::forWidget(this);
  // There is no window to ask until this view is placed in one.
  if (!window || !window->inspectorSegmentedControl()) return;
  widgets::RVSegmentedControl* control = window->inspectorSegmentedControl();
  // -1 means no segment. The control is momentary just while it is cleared, then goes back to
  // keeping one segment selected.
  control->setTrackingMode(widgets::RVSegmentedControl::TrackingMode::momentary);
  if (control->selectedSegment() != -1) control->setSelectedSegment(-1);
  control->setTrackingMode(widgets::RVSegmentedControl::TrackingMode::selectOne);
}

}  // namespace shell
