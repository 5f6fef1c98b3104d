/*
 * Each segment is a checkable button whose group id equals its index in m_buttons, so a clicked id
 * addresses the list directly. A click rewrites the checked states and then emits segmentClicked.
 * The buttons' checked states are the only record of the selection, and selectedSegment reads it
 * back from them.
 */
#include "widgets/RVSegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace widgets {

RVSegmentedControl::RVSegmentedControl(QWidget* parent) : QWidget(parent), m_group(new QButtonGroup(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Exclusive groups cannot show "none"; the control keeps one chosen segment itself.
  m_group->setExclusive(false);
  connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
    if (m_mode == TrackingMode::momentary) {
      m_buttons[id]->setChecked(false);
    } else {
      // The click has already toggled the button, so clicking the chosen segment again would leave
      // none chosen without this loop.
      for (int i = 0; i < m_buttons.size(); ++i) m_buttons[i]->setChecked(i == id);
    }
    Q_EMIT segmentClicked(id);
  });
}

int RVSegmentedControl::addSegment(const QIcon& icon, const QString& toolTip, const QString& objectName) {
  auto* button = new QToolButton(this);
  button->setIcon(icon);
  button->setToolTip(toolTip);
  button->setAccessibleName(toolTip);
  button->setObjectName(objectName);
  button->setCheckable(true);
  button->setAutoRaise(true);
  const int index = int(m_buttons.size());
  m_buttons.append(button);
  m_group->addButton(button, index);
  layout()->addWidget(button);
  return index;
}

void RVSegmentedControl::setTrackingMode(TrackingMode mode) {
  m_mode = mode;
}

int RVSegmentedControl::selectedSegment() const {
  for (int i = 0; i < m_buttons.size(); ++i)
    if (m_buttons[i]->isChecked()) return i;
  return -1;
}

void RVSegmentedControl::setSelectedSegment(int index) {
  // An index that matches no segment, such as -1, clears them all. setChecked does not raise
  // idClicked, so segmentClicked stays silent.
  for (int i = 0; i < m_buttons.size(); ++i) m_buttons[i]->setChecked(i == index);
}

}  // namespace widgets
