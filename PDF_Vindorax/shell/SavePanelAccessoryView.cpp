/*
 * Shows the after-save choice as three radio buttons in a row; the button group makes them
 * exclusive and its ids carry the choice in and out.
 */
#include "shell/SavePanelAccessoryView.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

namespace shell {

SavePanelAccessoryView::SavePanelAccessoryView(int current, const QString& viewerName, QWidget* parent)
    : QWidget(parent),
      m_group(new QButtonGroup(this)),
      m_doNothing(new QRadioButton(tr("Do &nothing"), this)),
      m_reveal(new QRadioButton(tr("Show in &file manager"), this)),
      m_open(new QRadioButton(tr("Open in default &PDF viewer"), this)) {
  setObjectName(QStringLiteral("savePanelAccessoryView"));
  m_doNothing->setObjectName(QStringLiteral("afterSaveDoNothingButton"));
  m_reveal->setObjectName(QStringLiteral("afterSaveRevealInFinder"));
  m_open->setObjectName(QStringLiteral("afterSaveOpenInViewerButton"));
  // An empty viewerName keeps the generic title set above.
  if (!viewerName.isEmpty()) m_open->setText(tr("Open in %1").arg(viewerName));
  m_group->addButton(m_doNothing, 0);
  m_group->addButton(m_reveal, 1);
  m_group->addButton(m_open, 2);
  // button() returns null for an id outside 0 to 2; then no button is checked.
  if (QAbstractButton* button = m_group->button(current)) button->setChecked(true);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 6, 0, 0);
  auto* title = new QLabel(tr("After saving:"), this);
  layout->addWidget(title);
  layout->addWidget(m_doNothing);
  layout->addWidget(m_reveal);
  layout->addWidget(m_open);
  layout->addStretch(1);
  // idClicked is emitted for the user's clicks only, so setChecked() above reports nothing.
  connect(m_group, &QButtonGroup::idClicked, this, &SavePanelAccessoryView::afterSaveActionChosen);
}

// -1 while no button is checked.
int SavePanelAccessoryView::checkedAction() const {
  return m_group->checkedId();
}

}  // namespace shell
