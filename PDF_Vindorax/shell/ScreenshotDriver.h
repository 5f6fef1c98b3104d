// Pictures of named states of the windows, for looking at what the application shows. Runs only
// when the environment asks for it (scripts/screenshots does): PDF_VINDORAX_SCREENSHOTS names
// the output folder, PDF_VINDORAX_SCREENSHOT_STATES the states (all when empty),
// PDF_VINDORAX_SCREENSHOT_FILES a folder of PDF files the states may add, and
// PDF_VINDORAX_SCREENSHOT_PALETTE "dark" for a dark palette (pictures named "<state>-dark.png").
// PDF_VINDORAX_SCREENSHOT_STATES "list" prints the states' names instead.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace shell {

class AppDelegate;

class ScreenshotDriver : public QObject {
  Q_OBJECT
 public:
  // A state gets the driver and calls ready once it is shown (or cannot be: ok false and why).
  using Ready = std::function<void(bool ok, const QString& why)>;
  using Prepare = std::function<void(ScreenshotDriver& driver, Ready ready)>;

  static bool isRequested();
  // Sets the style and palette of the pictures; before the first window is made.
  static void applyPalette();
  // States are shown in the order they were registered.
  static void registerState(const QString& name, Prepare prepare);
  // The names of every window's states, in the order they are shown. scripts/screenshots shows
  // each in a fresh start, so that no state's windows lie over another's picture.
  static QStringList stateNames();

  explicit ScreenshotDriver(AppDelegate* app, QObject* parent = nullptr);

  // Runs the states one after the other, then ends the application: exit status 1 when a state
  // could not be shown.
  void start();

  AppDelegate* app() const { return m_app; }
  // The PDF files of PDF_VINDORAX_SCREENSHOT_FILES, by name.
  QStringList files() const;
  // Calls ready(true) once condition holds, checking every 100 ms; ready(false, why) after timeout.
  void waitUntil(std::function<bool()> condition, double timeoutSeconds, const QString& why, Ready ready);
  // Calls ready(true) after a pause, so that the windows have drawn.
  void settle(Ready ready, double seconds = 0.6);

 private:
  static void registerAllStates();
  void runNext();
  void capture(const QString& name);
  void closePopups();

  AppDelegate* m_app;
  QStringList m_pending;
  int m_failures = 0;
};

// The states of the shell's windows.
void registerShellScreenshotStates();
// The states of the about screen: "about", "about-other-mode" and "about-document".
void registerAboutScreenshotStates();
// The automation pane's: "prefs-automation" and "action-configure".
void registerAutomationScreenshotStates();
// The states of saving: "save-panel" and "overwrite-question".
void registerSavingScreenshotStates();

}  // namespace shell
