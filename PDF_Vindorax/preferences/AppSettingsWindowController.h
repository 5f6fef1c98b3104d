// The settings window with one tab per pane.
#pragma once

#include <QPointer>
#include <QString>

#include <memory>

class QTabWidget;
class QWidget;

namespace preferences {

class AppSettingsWindowController {
 public:
  AppSettingsWindowController();
  ~AppSettingsWindowController();

  QWidget* window() const { return m_window.get(); }
  QTabWidget* tabView() const { return m_tabs; }
  // Centres the window and brings it to the front.
  void showWindow();
  // Selects the tab whose pane has this identifier (its object name), e.g. "CompressionProfiles".
  bool selectTab(const QString& identifier);

 private:
  std::unique_ptr<QWidget> m_window;
  QTabWidget* m_tabs;
};

}  // namespace preferences
