#include "inspector/SideInspectorTabViewController.h"

#include "preferences/CompressionProfileSettingsViewController.h"
#include "stages/PlaceholderPane.h"

namespace inspector {

SideInspectorTabViewController::SideInspectorTabViewController(QWidget* parent)
    : shell::TabViewController(parent) {
  setObjectName(QStringLiteral("SideInspectorTabViewController"));
  setMinimumWidth(240);
  addWidget(new stages::PlaceholderPane(
      QStringLiteral("InformationInspectorViewController2"), tr("Document Information"),
      tr("The metadata of the selected files come with the inspector."), this));
  addWidget(new preferences::CompressionProfileSettingsViewController(this));
}

}  // namespace inspector
