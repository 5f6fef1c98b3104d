/*
 * Adds the two panes in a fixed order. The information pane must stay first, because callers reach
 * it by index, through switchInspectorView(0) and widget(0).
 */
#include "inspector/SideInspectorTabViewController.h"

#include "inspector/InformationInspectorViewController2.h"
#include "preferences/CompressionProfileSettingsViewController.h"

namespace inspector {

SideInspectorTabViewController::SideInspectorTabViewController(QWidget* parent)
    : shell::TabViewController(parent) {
  setObjectName(QStringLiteral("SideInspectorTabViewController"));
  setMinimumWidth(240);
  addWidget(new InformationInspectorViewController2(this));
  addWidget(new preferences::CompressionProfileSettingsViewController(this));
}

}  // namespace inspector
