// The automation pane's screenshot states: the settings window on its Automation tab, and the
// workflow action's option pages that its Edit Settings button opens for the Quick Action.
#include "shell/AppDelegate.h"
#include "shell/ScreenshotDriver.h"

#include "preferences/AppSettingsWindowController.h"
#include "preferences/AutomationPreferencesViewController.h"

#include <action/WorkflowFile.h>
#include <actionwindows/ActionView.h>

#include <QApplication>
#include <QTabWidget>

namespace shell {

namespace {

constexpr double kOpenTimeout = 10;

// Shows the window and selects the tab before the lookup. The result is null when the window has
// no such pane, so callers check it before use.
preferences::AutomationPreferencesViewController* showAutomationPane(ScreenshotDriver& driver) {
  preferences::AppSettingsWindowController* settings = driver.app()->appSettingsWindowController();
  settings->showWindow();
  settings->selectTab(QString::fromLatin1(preferences::AutomationPreferencesViewController::identifier));
  return settings->window()->findChild<preferences::AutomationPreferencesViewController*>();
}

// Scans the top-level widgets, so an ActionView embedded in another window is not found, and a
// hidden one is passed over.
action::ActionView* shownActionView() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* view = qobject_cast<action::ActionView*>(window); view && view->isVisible()) return view;
  return nullptr;
}

}  // namespace

void registerAutomationScreenshotStates() {
  ScreenshotDriver::registerState(
      QStringLiteral("prefs-automation"), [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
        preferences::AutomationPreferencesViewController* pane = showAutomationPane(driver);
        if (!pane) {
          ready(false, QStringLiteral("the settings window has no Automation tab"));
          return;
        }
        // The condition holds a raw pointer to the pane, so the pane has to outlive the wait.
        driver.waitUntil([pane] { return pane->isVisible(); }, kOpenTimeout,
                         QStringLiteral("the Automation tab did not show"), ready);
      });

  ScreenshotDriver::registerState(
      QStringLiteral("action-configure"), [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
        preferences::AutomationPreferencesViewController* pane = showAutomationPane(driver);
        if (!pane) {
          ready(false, QStringLiteral("the settings window has no Automation tab"));
          return;
        }
        // A visible ActionView is reused; editSettings runs only when there is none, which keeps a
        // repeated run from asking for another.
        if (!shownActionView()) pane->editSettings(action::WorkflowFile::quickActionPath());
        // Searches afresh on each check instead of capturing a pointer, because the view need not
        // exist yet when the wait begins. The text is the failure message for a wait that runs
        // out.
        driver.waitUntil([] { return shownActionView() != nullptr; }, kOpenTimeout,
                         QStringLiteral("the action's settings did not open"), ready);
      });
}

}  // namespace shell
