/*
 * Stacks the work area over the status bar and keeps the bar's collapsed state equal to the
 * setting ShowStatusbar. A change of the setting reaches showStatusbarChanged, and a collapse made
 * in the split view reaches statusbarCollapsedChanged. The flag m_applying separates the two
 * directions so that neither answers the other.
 */
#include "shell/MainSplitViewController.h"

#include "shell/SidebarsAndMainViewSplitViewController.h"
#include "shell/StatusbarViewController.h"

#include <model/settings/Settings.h>

#include <platform/UserDefaults.h>

#include <QShowEvent>

namespace shell {

MainSplitViewController::MainSplitViewController(QWidget* parent)
    : SplitViewController(Qt::Vertical, parent),
      m_sidebars(new SidebarsAndMainViewSplitViewController),
      m_statusbar(new StatusbarViewController) {
  setObjectName(QStringLiteral("MainSplitViewController"));
  setHandleWidth(1);
  insertSplitViewItem(new SplitViewItem(m_sidebars), 0);
  insertSplitViewItem(new SplitViewItem(m_statusbar), 1);
  // Extra height goes to the work area; the status bar keeps its own.
  setStretchFactor(0, 1);
  setStretchFactor(1, 0);
  setCollapsible(0, false);
}

SplitViewItem* MainSplitViewController::statusbarSplitViewItem() const {
  return itemForViewController(m_statusbar);
}

void MainSplitViewController::showEvent(QShowEvent* event) {
  SplitViewController::showEvent(event);
  // The window may be shown again after a close: the observers are made once.
  if (m_observing) return;
  m_observing = true;
  SplitViewItem* item = statusbarSplitViewItem();
  Q_ASSERT(item);
  // With a height of 700 and a size hint of 24, the panes are given 676 and 24.
  setSizes({height() - m_statusbar->sizeHint().height(), m_statusbar->sizeHint().height()});
  connect(&platform::UserDefaults::standard(), &platform::UserDefaults::valueChanged, this,
          [this](const QString& key) {
            if (key == QLatin1String(model::SettingsKey::ShowStatusbar)) showStatusbarChanged();
          });
  connect(item, &SplitViewItem::collapsedChanged, this, &MainSplitViewController::statusbarCollapsedChanged);
  if (!model::Settings().ShowStatusbar()) {
    // The observer is already connected, so the flag keeps this first collapse from being taken
    // for the user's.
    m_applying = true;
    item->setCollapsed(true);
    m_applying = false;
  }
}

void MainSplitViewController::showStatusbarChanged() {
  SplitViewItem* item = statusbarSplitViewItem();
  const bool collapse = !model::Settings().ShowStatusbar();
  // Ends the round trip after the user collapses the bar: the setting written then comes back here
  // and already agrees.
  if (item->isCollapsed() == collapse) return;
  m_applying = true;
  item->setCollapsed(collapse);
  m_applying = false;
}

void MainSplitViewController::statusbarCollapsedChanged(bool collapsed) {
  // A change this controller made itself does not echo back into the setting.
  if (m_applying) return;
  model::Settings settings;
  if (settings.ShowStatusbar() != !collapsed) settings.setShowStatusbar(!collapsed);
}

}  // namespace shell
