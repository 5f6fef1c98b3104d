// A split view of panes (split view items), with divider positions kept across launches.
#pragma once

#include "shell/SplitViewItem.h"

#include <QList>
#include <QSplitter>

namespace shell {

class SplitViewController : public QSplitter {
  Q_OBJECT
 public:
  explicit SplitViewController(Qt::Orientation orientation, QWidget* parent = nullptr);

  QList<SplitViewItem*> splitViewItems() const { return m_items; }
  SplitViewItem* itemForViewController(const QWidget* viewController) const;
  // Places the item's pane at index. Subclasses look at what they were given.
  virtual void insertSplitViewItem(SplitViewItem* item, int index);

  // The divider positions are stored under this name in the settings and restored at once.
  void setAutosaveName(const QString& name);
  QString autosaveName() const { return m_autosaveName; }
  // The settings key of the divider positions.
  static QString autosaveKey(const QString& name);

 private:
  static constexpr double kStoreDelay = 0.5;
  void storeDividers();
  void writeDividers();
  QList<SplitViewItem*> m_items;
  bool m_storeScheduled = false;
  QString m_autosaveName;
};

}  // namespace shell
