/*
 * Both signals are emitted around the base class's calls, so directly connected slots finish
 * rebuilding items before the list is shown.
 */
#include "widgets/ProfilesPopUpButton.h"

namespace widgets {

ProfilesPopUpButton::ProfilesPopUpButton(QWidget* parent) : QComboBox(parent) {
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
  setMinimumContentsLength(18);
}

void ProfilesPopUpButton::showPopup() {
  Q_EMIT menuWillOpen();
  QComboBox::showPopup();
}

void ProfilesPopUpButton::hidePopup() {
  QComboBox::hidePopup();
  Q_EMIT menuDidClose();
}

}  // namespace widgets
