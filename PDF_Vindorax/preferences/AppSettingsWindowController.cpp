/*
 * Builds one window filled edge to edge by the preference tabs, then shows it or switches its tab
 * on request, reusing the same widgets for each showing.
 */
#include "preferences/AppSettingsWindowController.h"

#include "preferences/PDVXPreferencesTabViewController.h"
#include "widgets/WindowPlacement.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

namespace preferences {

namespace {
constexpr QSize kWindowSize(760, 560);
}  // namespace

AppSettingsWindowController::AppSettingsWindowController()
    : m_window(std::make_unique<QWidget>()), m_tabs(new PDVXPreferencesTabViewController) {
  m_window->setObjectName(QStringLiteral("Settings"));
  m_window->setWindowTitle(
      QCoreApplication::translate("AppSettingsWindowController", "PDF Vindorax Preferences"));
  m_window->resize(kWindowSize);
  auto* layout = new QVBoxLayout(m_window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  // The layout makes the tabs a child of the window, which then deletes them; m_tabs is just a
  // pointer.
  layout->addWidget(m_tabs);
}

// Defined here, where QWidget is a complete type, as unique_ptr needs to delete it.
AppSettingsWindowController::~AppSettingsWindowController() = default;

void AppSettingsWindowController::showWindow() {
  widgets::centerOnScreen(m_window.get());
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

bool AppSettingsWindowController::selectTab(const QString& identifier) {
  return m_tabs->selectIdentifier(identifier);
}

}  // namespace preferences
