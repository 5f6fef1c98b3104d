// One pane of a split view that can be collapsed and expanded, by code or by its divider.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QSplitter;

namespace shell {

class SplitViewItem : public QObject {
  Q_OBJECT
 public:
  enum class CollapseBehavior { standard, useConstraints };

  SplitViewItem(QWidget* viewController, QObject* parent = nullptr);

  QWidget* viewController() const { return m_viewController; }
  QSplitter* splitter() const;

  bool isCollapsed() const;
  // Collapses the pane to nothing, or gives it back the size it had (or its preferred size).
  void setCollapsed(bool collapsed);
  CollapseBehavior collapseBehavior() const { return m_behavior; }
  void setCollapseBehavior(CollapseBehavior behavior) { m_behavior = behavior; }

  // The split view tells every item after a divider moved.
  void splitterMoved();

 Q_SIGNALS:
  void collapsedChanged(bool collapsed);

 private:
  int index() const;
  QWidget* m_viewController;  // cleared when the pane goes
  CollapseBehavior m_behavior = CollapseBehavior::standard;
  int m_expandedSize = 0;
  bool m_lastCollapsed = false;
};

}  // namespace shell
