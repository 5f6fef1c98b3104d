// The settings window: one tab per pane, made once by the application delegate and kept.
#pragma once

#include "preferences/PDVXPreferencesTabViewController.h"

#include <QString>

#include <memory>

class QWidget;

namespace preferences {

// Main thread.
class AppSettingsWindowController {
 public:
  AppSettingsWindowController();
  ~AppSettingsWindowController();

  QWidget* window() const { return m_window.get(); }
  PDVXPreferencesTabViewController* tabView() const { return m_tabs; }
  // Centres the window and brings it to the front.
  void showWindow();
  // Selects the tab whose pane has this identifier, e.g. "CompressionProfiles".
  bool selectTab(const QString& identifier);

 private:
  std::unique_ptr<QWidget> m_window;
  PDVXPreferencesTabViewController* m_tabs;
};

}  // namespace preferences
