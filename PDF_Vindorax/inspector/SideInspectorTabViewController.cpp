#include "inspector/SideInspectorTabViewController.h"

#include "stages/PlaceholderPane.h"

namespace inspector {

SideInspectorTabViewController::SideInspectorTabViewController(QWidget* parent)
    : shell::TabViewController(parent) {
  setObjectName(QStringLiteral("SideInspectorTabViewController"));
  setMinimumWidth(240);
  addWidget(new stages::PlaceholderPane(
      QStringLiteral("InformationInspectorViewController2"), tr("Document Information"),
      tr("The metadata of the selected files come with the inspector."), this));
  addWidget(new stages::PlaceholderPane(
      QStringLiteral("CompressionProfileInspector"), tr("Compression Profile"),
      tr("The options of the shown profile come with the profile editor."), this));
}

}  // namespace inspector
