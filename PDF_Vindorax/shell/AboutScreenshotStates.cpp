// The about screen's screenshot states: the about window as it opens, its developer view, and the
// licence agreement in front of it. Each opens an about window through the about command when
// none is showing, so any one of them can be asked for alone.
#include "shell/AppDelegate.h"
#include "shell/ScreenshotDriver.h"

#include <colophix/Colophix.h>

#include <QApplication>
#include <QPushButton>

namespace shell {

namespace {

constexpr double kOpenTimeout = 10;
// Long enough for the icon's delayed fade-in and a change of view to have ended.
constexpr double kAnimationsSettle = 2.0;

colophix::Colophix* shownAbout() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible())
      if (auto* root = window->findChild<colophix::Colophix*>()) return root;
  return nullptr;
}

// Shows the about window in the application view (developer false) or the developer view, then
// calls then with its root view.
void showAbout(ScreenshotDriver& driver, bool developer, ScreenshotDriver::Ready ready,
               std::function<void(colophix::Colophix*)> then) {
  if (!shownAbout()) driver.app()->showAboutWindow();
  driver.waitUntil([] { return shownAbout() != nullptr; }, kOpenTimeout,
                   QStringLiteral("the about window did not open"),
                   [developer, ready, then](bool ok, const QString& why) {
                     colophix::Colophix* root = ok ? shownAbout() : nullptr;
                     if (!root) {
                       ready(false, why);
                       return;
                     }
                     if (root->showAboutDeveloper() != developer) root->toggleShowAboutDeveloper();
                     then(root);
                   });
}

}  // namespace

void registerAboutScreenshotStates() {
  ScreenshotDriver::registerState(
      QStringLiteral("about"), [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
        showAbout(driver, false, ready,
                  [&driver, ready](colophix::Colophix*) { driver.settle(ready, kAnimationsSettle); });
      });

  ScreenshotDriver::registerState(
      QStringLiteral("about-other-mode"), [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
        showAbout(driver, true, ready,
                  [&driver, ready](colophix::Colophix*) { driver.settle(ready, kAnimationsSettle); });
      });

  ScreenshotDriver::registerState(
      QStringLiteral("about-document"), [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
        showAbout(driver, false, ready, [&driver, ready](colophix::Colophix* root) {
          auto* button = root->findChild<QPushButton*>(QStringLiteral("licenseButton"));
          if (!button) {
            ready(false, QStringLiteral("the about window has no licence button"));
            return;
          }
          button->click();
          driver.settle(ready, kAnimationsSettle);
        });
      });
}

}  // namespace shell
