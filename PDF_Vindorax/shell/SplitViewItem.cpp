#include "shell/SplitViewItem.h"

#include <QSplitter>

#include <numeric>

namespace shell {

SplitViewItem::SplitViewItem(QWidget* viewController, QObject* parent)
    : QObject(parent), m_viewController(viewController) {
  connect(viewController, &QObject::destroyed, this, [this] { m_viewController = nullptr; });
}

QSplitter* SplitViewItem::splitter() const {
  return m_viewController ? qobject_cast<QSplitter*>(m_viewController->parentWidget()) : nullptr;
}

int SplitViewItem::index() const {
  QSplitter* s = splitter();
  return s ? s->indexOf(m_viewController) : -1;
}

bool SplitViewItem::isCollapsed() const {
  QSplitter* s = splitter();
  const int i = index();
  if (!s || i < 0) return true;
  if (!m_viewController->isVisibleTo(s)) return true;
  const QList<int> sizes = s->sizes();
  // Before the first layout every size is 0: the item counts as expanded unless hidden.
  const bool laidOut = std::accumulate(sizes.begin(), sizes.end(), 0) > 0;
  return laidOut && sizes.value(i) == 0;
}

void SplitViewItem::setCollapsed(bool collapsed) {
  QSplitter* s = splitter();
  const int i = index();
  if (!s || i < 0 || collapsed == isCollapsed()) return;
  QList<int> sizes = s->sizes();
  const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
  // The space goes to, or comes from, the neighbour that is the split view's main pane.
  const int neighbour = i == 0 ? 1 : i - 1;
  if (collapsed) {
    m_expandedSize = sizes.value(i);
    if (neighbour < sizes.size()) sizes[neighbour] += sizes[i];
    sizes[i] = 0;
  } else {
    m_viewController->setVisible(true);
    const bool horizontal = s->orientation() == Qt::Horizontal;
    const QSize hint = m_viewController->sizeHint();
    int size = m_expandedSize > 0 ? m_expandedSize : (horizontal ? hint.width() : hint.height());
    if (total > 0 && neighbour < sizes.size()) {
      size = std::min(size, std::max(0, sizes[neighbour] - 100));
      sizes[neighbour] -= size;
    }
    sizes[i] = std::max(size, 1);
  }
  s->setSizes(sizes);
  splitterMoved();
}

void SplitViewItem::splitterMoved() {
  const bool collapsed = isCollapsed();
  if (collapsed == m_lastCollapsed) return;
  m_lastCollapsed = collapsed;
  Q_EMIT collapsedChanged(collapsed);
}

}  // namespace shell
