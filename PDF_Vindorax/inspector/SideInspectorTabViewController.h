// The side inspector: one pane per toolbar segment (document information, compression profile).
#pragma once

#include "shell/TabViewController.h"

namespace inspector {

class SideInspectorTabViewController : public shell::TabViewController {
  Q_OBJECT
 public:
  explicit SideInspectorTabViewController(QWidget* parent = nullptr);
};

}  // namespace inspector
