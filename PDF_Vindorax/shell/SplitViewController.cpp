/*
 * A splitter that keeps a SplitViewItem for each pane and remembers its divider positions under an
 * autosave name. Dragging a divider informs the items and schedules a write; setAutosaveName()
 * reads the positions back.
 */
#include "shell/SplitViewController.h"

#include <platform/MainQueue.h>
#include <platform/UserDefaults.h>

#include <QVariantList>

namespace shell {

SplitViewController::SplitViewController(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {
  setChildrenCollapsible(true);
  connect(this, &QSplitter::splitterMoved, this, [this] {
    for (SplitViewItem* item : m_items) item->splitterMoved();
    storeDividers();
  });
}

SplitViewItem* SplitViewController::itemForViewController(const QWidget* viewController) const {
  // Null when the widget belongs to no item.
  for (SplitViewItem* item : m_items)
    if (item->viewController() == viewController) return item;
  return nullptr;
}

void SplitViewController::insertSplitViewItem(SplitViewItem* item, int index) {
  item->setParent(this);
  m_items.insert(std::clamp(index, 0, int(m_items.size())), item);
  insertWidget(index, item->viewController());
}

QString SplitViewController::autosaveKey(const QString& name) {
  return QStringLiteral("SplitViewDividers ") + name;
}

void SplitViewController::setAutosaveName(const QString& name) {
  m_autosaveName = name;
  // Nothing stored gives an empty list, which the next check rejects. Call this after all panes
  // are inserted: three stored sizes are ignored while only two panes exist.
  const QVariantList stored = platform::UserDefaults::standard().value(autosaveKey(name)).toList();
  if (stored.size() != count()) return;
  QList<int> sizes;
  // A negative stored size becomes 0, which is a collapsed pane.
  for (const QVariant& size : stored) sizes << int(std::max<qint64>(0, size.toLongLong()));
  setSizes(sizes);
}

void SplitViewController::storeDividers() {
  // A drag moves the divider many times; the positions are written once it rests.
  if (m_autosaveName.isEmpty() || m_storeScheduled) return;
  // The delay counts from the first move; later moves do not extend it, and writeDividers() reads
  // the sizes current when it runs.
  m_storeScheduled = true;
  platform::MainQueue::after(
      kStoreDelay,
      [this] {
        // Cleared so that the next move can schedule another write.
        m_storeScheduled = false;
        writeDividers();
      },
      this);
}

void SplitViewController::writeDividers() {
  QVariantList sizes;
  for (int size : this->sizes()) sizes << qint64(size);
  platform::UserDefaults::standard().setValue(autosaveKey(m_autosaveName), sizes);
}

}  // namespace shell
