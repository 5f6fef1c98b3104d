// A pane that shows one of its child panes at a time, chosen by index (the stage area, the side
// inspector).
#pragma once

#include <QStackedWidget>

namespace shell {

class TabViewController : public QStackedWidget {
  Q_OBJECT
 public:
  using QStackedWidget::QStackedWidget;

  int selectedTabViewItemIndex() const { return currentIndex(); }
  void setSelectedTabViewItemIndex(int index) { setCurrentIndex(index); }
  // The index of the tab whose pane has this object name; -1 when none has.
  int indexOfTabViewItem(const QString& identifier) const;
};

}  // namespace shell
