// The application's updater: it reads the update feed, lets the updater delegate pick the version
// to offer and tells the user of a newer one with a button that opens its page. It never
// downloads or runs anything; without a feed address updates come with the system's packages.
#pragma once

#include "preferences/UpdateFeedLoader.h"

#include <model/preferences/UpdateFeed.h>

#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

namespace model {
class UpdaterDelegate;
}

namespace shell {
class Prompter;
}

namespace preferences {

// Delays of the updater (seconds).
namespace UpdateDelay {
inline constexpr double firstBackgroundCheck = 10.5;  // after launch
inline constexpr double backgroundCheckInterval = 24 * 60 * 60;
}  // namespace UpdateDelay

// Main thread; one per process, made by the application delegate on first use.
class StandardUpdaterController : public QObject {
  Q_OBJECT
 public:
  StandardUpdaterController(model::UpdaterDelegate* delegate, shell::Prompter& prompter,
                            QObject* parent = nullptr);
  ~StandardUpdaterController() override;

  UpdateFeedLoader* loader() const { return m_loader; }
  // The feed address (a setting, empty unless set); no check runs without one.
  static QUrl feedUrl();
  static bool canCheckForUpdates() { return !feedUrl().isEmpty(); }
  bool isChecking() const { return m_checking; }

  // The command: checks now and tells what it found, also that nothing newer exists or that the
  // check failed; without a feed, that updates come with the system's packages.
  void checkForUpdates();
  // Checks quietly: only a newer version is told; a failure is logged.
  void checkForUpdatesInBackground();
  // Background checks while LookForUpdates is on: the first after delay, then once a day; turning
  // the setting off stops them.
  void scheduleBackgroundChecks(double delay = UpdateDelay::firstBackgroundCheck);

  // The version the last check offered, if any.
  std::optional<model::UpdateFeedItem> offeredUpdate() const { return m_offered; }

 Q_SIGNALS:
  void checkStarted();
  // Every check ends with this, found, not found or failed, so the pane's button comes back.
  void checkFinished();

 private:
  enum class Asked { byUser, inBackground };
  void check(Asked asked);
  void feedLoaded(Asked asked, const platform::Result<QByteArray>& feed);
  void offer(const model::UpdateFeedItem& item);
  void tell(const QString& message, const QString& informative, bool warning = false);

  model::UpdaterDelegate* m_delegate;
  shell::Prompter& m_prompter;
  UpdateFeedLoader* m_loader;
  bool m_checking = false;
  std::unique_ptr<QObject> m_backgroundSchedule;
  std::optional<model::UpdateFeedItem> m_offered;
};

// The page of the release notes: the product site's "/releasenotes/?app=" and the application's
// name lower-cased without blanks ("pdfvindorax").
QUrl releaseNotesPage(const QString& applicationName);

}  // namespace preferences
