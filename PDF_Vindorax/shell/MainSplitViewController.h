// The window's outer split view: the work area above, the status bar below, which follows the
// setting ShowStatusbar both ways.
#pragma once

#include "shell/SplitViewController.h"

namespace shell {

class SidebarsAndMainViewSplitViewController;
class StatusbarViewController;

class MainSplitViewController : public SplitViewController {
  Q_OBJECT
 public:
  explicit MainSplitViewController(QWidget* parent = nullptr);

  SidebarsAndMainViewSplitViewController* sidebarsSplitViewController() const { return m_sidebars; }
  StatusbarViewController* statusbarViewController() const { return m_statusbar; }
  // The item of the status bar.
  SplitViewItem* statusbarSplitViewItem() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showStatusbarChanged();
  void statusbarCollapsedChanged(bool collapsed);

  SidebarsAndMainViewSplitViewController* m_sidebars;
  StatusbarViewController* m_statusbar;
  bool m_observing = false;
  bool m_applying = false;
};

}  // namespace shell
