/*
 * Shows the registered states one after another and saves the screen as a PNG for each. start()
 * copies the wanted names from the registry into m_pending; runNext() takes one, calls its Prepare
 * and goes on once that state calls its Ready. Waiting is done with delayed calls instead of
 * blocking, so menus and dialogs can open while waitUntil() polls for them. A failure is logged
 * and counted in m_failures without stopping the run, and the count decides the exit status.
 */
#include "shell/ScreenshotDriver.h"

#include "inspector/InspectorScreenshotStates.h"
#include "preferences/PreferencesScreenshotStates.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowController.h"
#include "shell/RVMainWindow.h"
#include "stages/ComparisonScreenshotStates.h"
#include "stages/StageScreenshotStates.h"
#include "widgets/Animations.h"

#include <model/settings/Settings.h>

#include <platform/AppPaths.h>
#include <platform/Log.h>
#include <platform/MainQueue.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QIcon>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

namespace shell {

namespace {

constexpr double kPollSeconds = 0.1;

struct RegisteredState {
  QString name;
  ScreenshotDriver::Prepare prepare;
};

// The list is built on the first call, so registering does not depend on the order in which static
// objects are initialised.
QList<RegisteredState>& registry() {
  static QList<RegisteredState> states;
  return states;
}

bool darkPalette() {
  return qEnvironmentVariable("PDF_VINDORAX_SCREENSHOT_PALETTE") == QLatin1String("dark");
}

// setColor() without a group sets the active, inactive and disabled colours at once. The disabled
// colours therefore have to be set last, or the general calls would overwrite them.
QPalette makeDarkPalette() {
  QPalette p;
  const QColor window(0x2b, 0x2d, 0x31), base(0x1e, 0x1f, 0x22), text(0xe6, 0xe6, 0xe6),
      disabled(0x7f, 0x82, 0x88);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(0x33, 0x35, 0x3a));
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9d, 0xa3));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(0x3a, 0x3c, 0x41));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Highlight, QColor(0x3d, 0x7e, 0xd6));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(0x6c, 0xa8, 0xf0));
  // The bevel roles draw separators and frames; left at their light defaults they glare.
  p.setColor(QPalette::Light, QColor(0x4a, 0x4d, 0x53));
  p.setColor(QPalette::Midlight, QColor(0x42, 0x44, 0x4a));
  p.setColor(QPalette::Mid, QColor(0x2f, 0x31, 0x35));
  p.setColor(QPalette::Dark, QColor(0x1a, 0x1b, 0x1e));
  p.setColor(QPalette::Shadow, QColor(0x0e, 0x0e, 0x10));
  // Disabled fields and buttons take the window's colour, so that they look flat beside the usable
  // ones.
  p.setColor(QPalette::Disabled, QPalette::Base, window);
  p.setColor(QPalette::Disabled, QPalette::Button, window);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  // Disabled text is etched in the light colour: on a dark window that would show it twice.
  p.setColor(QPalette::Disabled, QPalette::Light, window);
  return p;
}

}  // namespace

bool ScreenshotDriver::isRequested() {
  return !qEnvironmentVariable("PDF_VINDORAX_SCREENSHOTS").isEmpty();
}

void ScreenshotDriver::applyPalette() {
  // The style is set first because the light case below asks the current style for its standard
  // palette.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QIcon::setThemeName(darkPalette() ? QStringLiteral("breeze-dark") : QStringLiteral("breeze"));
  QApplication::setPalette(darkPalette() ? makeDarkPalette() : QApplication::style()->standardPalette());
}

void ScreenshotDriver::registerState(const QString& name, Prepare prepare) {
  registry().append({name, std::move(prepare)});
}

void ScreenshotDriver::registerAllStates() {
  // Both stateNames() and the constructor come here; without this check a second call would list
  // each state twice. A single entry is enough to return, so nothing may be registered before the
  // first call.
  if (!registry().isEmpty()) return;
  // Every window's states; a later window adds its own registration here.
  registerShellScreenshotStates();
  registerAboutScreenshotStates();
  stages::registerStageScreenshotStates();
  preferences::registerPreferencesScreenshotStates();
  registerAutomationScreenshotStates();
  inspector::registerInspectorScreenshotStates();
  stages::registerComparisonScreenshotStates();
  registerSavingScreenshotStates();
}

QStringList ScreenshotDriver::stateNames() {
  registerAllStates();
  QStringList names;
  for (const RegisteredState& state : registry()) names << state.name;
  return names;
}

ScreenshotDriver::ScreenshotDriver(AppDelegate* app, QObject* parent) : QObject(parent), m_app(app) {
  registerAllStates();
}

QStringList ScreenshotDriver::files() const {
  const QDir folder(qEnvironmentVariable("PDF_VINDORAX_SCREENSHOT_FILES"));
  QStringList paths;
  for (const QString& name : folder.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
    paths << folder.filePath(name);
  return paths;
}

void ScreenshotDriver::start() {
  widgets::setAnimationsEnabled(false);
  const QStringList wanted =
      qEnvironmentVariable("PDF_VINDORAX_SCREENSHOT_STATES").split(QLatin1Char(','), Qt::SkipEmptyParts);
  // The registry gives the order, not the variable: "sidebar-menu,window-empty" still shows
  // window-empty first.
  for (const RegisteredState& state : registry())
    if (wanted.isEmpty() || wanted.contains(state.name)) m_pending << state.name;
  // A misspelt name counts as a failure, so the exit status is 1 even if the other states are
  // shown.
  for (const QString& name : wanted) {
    if (!m_pending.contains(name)) {
      platform::log(QStringLiteral("Screenshots: no state named ") + name);
      ++m_failures;
    }
  }
  RVMainWindow* window = m_app->mainWindowController()->window();
  if (QScreen* screen = QGuiApplication::primaryScreen()) window->setGeometry(screen->availableGeometry());
  // The first state waits a full second instead of the default 0.6, as the window has just been
  // resized.
  settle([this](bool, const QString&) { runNext(); }, 1.0);
}

void ScreenshotDriver::runNext() {
  // Menus left open by the previous state are closed here, after its picture, so the states need
  // not do it themselves.
  closePopups();
  if (m_pending.isEmpty()) {
    platform::AppPaths::emptyTemporaryDir();
    QCoreApplication::exit(m_failures == 0 ? 0 : 1);
    return;
  }
  const QString name = m_pending.takeFirst();
  Prepare prepare;
  // With two states of the same name the one registered last is used, for both of their turns.
  for (const RegisteredState& state : registry())
    if (state.name == name) prepare = state.prepare;
  // A state must call this exactly once: without a call the run stops here, and a second call
  // would start another runNext() beside the first.
  prepare(*this, [this, name](bool ok, const QString& why) {
    if (ok) {
      // The picture is taken before ready returns, so a state may close its dialog right after
      // calling it.
      capture(name);
    } else {
      platform::log(QStringLiteral("Screenshots: the state ") + name +
                    QStringLiteral(" could not be shown: ") + why);
      ++m_failures;
    }
    // Queued instead of called directly, so that the state's own code after ready, such as closing
    // a dialog or restoring settings, finishes before the next state begins.
    platform::MainQueue::async([this] { runNext(); }, this);
  });
}

void ScreenshotDriver::capture(const QString& name) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QString folder = qEnvironmentVariable("PDF_VINDORAX_SCREENSHOTS");
  QDir().mkpath(folder);
  const QString path =
      QDir(folder).filePath(name + (darkPalette() ? QStringLiteral("-dark.png") : QStringLiteral(".png")));
  // Window 0 stands for the whole screen, which brings menus and dialogs into the picture along
  // with the main window.
  if (!screen || !screen->grabWindow(0).save(path)) {
    platform::log(QStringLiteral("Screenshots: could not write ") + path);
    ++m_failures;
    return;
  }
  platform::log(QStringLiteral("Screenshots: wrote ") + path);
}

// Popups can be nested, such as a submenu over its menu, so the active one is closed until none is
// left.
void ScreenshotDriver::closePopups() {
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

void ScreenshotDriver::waitUntil(std::function<bool()> condition, double timeoutSeconds, const QString& why,
                                 Ready ready) {
  auto timer = std::make_shared<QElapsedTimer>();
  timer->start();
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [this, condition, timeoutSeconds, why, ready, timer, poll] {
    // Checked before the time limit, so a condition that comes true just as the time runs out
    // still counts. The first check is made at once, without a delay.
    if (condition()) {
      settle(ready);
      *poll = nullptr;
      return;
    }
    // elapsed() is in milliseconds: a timeout of 5 gives up at the first check after 5000.
    if (timer->elapsed() > timeoutSeconds * 1000) {
      ready(false, why);
      *poll = nullptr;
      return;
    }
    platform::MainQueue::after(
        kPollSeconds,
        [poll] {
          // The function is empty once the wait has ended, and calling an empty std::function
          // would throw.
          if (*poll) (*poll)();
        },
        this);
  };
  (*poll)();
}

void ScreenshotDriver::settle(Ready ready, double seconds) {
  platform::MainQueue::after(
      seconds, [ready] { ready(true, QString()); }, this);
}

}  // namespace shell
