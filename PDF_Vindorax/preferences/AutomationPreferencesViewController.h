// The settings window's Automation tab. Until the automation pane is built it only says so; the
// pane replaces this class (same name, same identifier), and the window needs no other change.
#pragma once

#include <QWidget>

namespace preferences {

class AutomationPreferencesViewController : public QWidget {
  Q_OBJECT
 public:
  // The tab's identifier, which the window selects tabs by.
  static constexpr char identifier[] = "AutomationSettings";

  explicit AutomationPreferencesViewController(QWidget* parent = nullptr);
};

}  // namespace preferences
