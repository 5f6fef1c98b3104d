/*
 * Stores the mark and activity texts and reads the badge label before and after each change, so
 * badgeLabelChanged is emitted only when the label differs.
 */
#include "model/application/DockTile.h"

namespace model {

void DockTile::setMark(const QString& mark) {
  const QString before = badgeLabel();
  m_mark = mark;
  update(before);
}

void DockTile::setActivity(const QString& activity) {
  const QString before = badgeLabel();
  m_activity = activity;
  update(before);
}

void DockTile::update(const QString& before) {
  if (badgeLabel() != before) Q_EMIT badgeLabelChanged(badgeLabel());
}

}  // namespace model
