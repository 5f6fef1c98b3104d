// The split view of the files sidebar, the stage area, the side inspector and the profile
// editor; it keeps its dividers and the inspector segments in step.
#pragma once

#include "shell/SplitViewController.h"

#include <QPointer>

namespace inspector {
class SideInspectorTabViewController;
}

namespace shell {

class FilesSidebarViewController;

class SidebarsAndMainViewSplitViewController : public SplitViewController {
  Q_OBJECT
 public:
  static constexpr char autosaveNameText[] = "SidebarFileStageProfileSettingsSplitView!";

  explicit SidebarsAndMainViewSplitViewController(QWidget* parent = nullptr);

  SplitViewItem* sidebarSplitViewItem() const { return m_sidebarSplitViewItem; }
  SplitViewItem* inspectorSplitViewItem() const { return m_inspectorSplitViewItem; }
  inspector::SideInspectorTabViewController* informationInspectorTabViewController() const;
  FilesSidebarViewController* filesSidebar() const;

  void insertSplitViewItem(SplitViewItem* item, int index) override;

 private:
  void inspectorCollapsedChanged(bool collapsed);

  QPointer<SplitViewItem> m_sidebarSplitViewItem;
  QPointer<SplitViewItem> m_inspectorSplitViewItem;
  QPointer<QWidget> m_informationInspectorTabViewController;
};

}  // namespace shell
