/*
 * Looks for a newer version in the update feed and tells the user about it. A check asked for by
 * the user and a background check both go through check, which loads the feed, and feedLoaded,
 * which parses it, picks an item and then offers it, tells the outcome or stays quiet. The Asked
 * value travels along to decide how much is told. m_checking keeps a second load from starting
 * during the first, and m_backgroundSchedule stands for the one scheduled check that is pending.
 */
#include "preferences/StandardUpdaterController.h"

#include "shell/AppDelegate.h"
#include "shell/Prompter.h"

#include <model/preferences/UpdaterDelegate.h>
#include <model/settings/Settings.h>

#include <platform/Log.h>
#include <platform/MainQueue.h>
#include <platform/UserDefaults.h>

#include <colophix/AppInfo.h>

#include <QCoreApplication>

namespace preferences {

namespace {

QString applicationName() {
  return colophix::AppInfo::fromBuild().applicationName();
}

}  // namespace

QUrl releaseNotesPage(const QString& applicationName) {
  QString name = applicationName.toLower();
  name.remove(QLatin1Char(' '));
  const QUrl site = shell::AppDelegate::productWebPage().adjusted(QUrl::RemovePath | QUrl::RemoveQuery |
                                                                  QUrl::RemoveFragment);
  // StrictMode refuses a malformed address instead of mending it; the empty address returned then
  // means that there is no page to open.
  const QUrl page(site.toString() + QStringLiteral("/releasenotes/?app=") + name, QUrl::StrictMode);
  return page.isValid() ? page : QUrl();
}

StandardUpdaterController::StandardUpdaterController(model::UpdaterDelegate* delegate,
                                                     shell::Prompter& prompter, QObject* parent)
    : QObject(parent), m_delegate(delegate), m_prompter(prompter), m_loader(new UpdateFeedLoader(this)) {
  // Turning automatic checks off stops the scheduled ones; turning them on starts them again.
  connect(&platform::UserDefaults::standard(), &platform::UserDefaults::valueChanged, this,
          [this](const QString& key) {
            // The value is read afresh from the settings. Switching on uses the default delay, so
            // the first check comes 10.5 seconds later; a schedule that is already pending stays
            // as it is.
            if (key != QLatin1String(model::SettingsKey::LookForUpdates)) return;
            if (model::Settings().LookForUpdates())
              scheduleBackgroundChecks();
            else
              m_backgroundSchedule.reset();
          });
}

StandardUpdaterController::~StandardUpdaterController() = default;

QUrl StandardUpdaterController::feedUrl() {
  return model::Settings().UpdateFeedURL();
}

void StandardUpdaterController::checkForUpdates() {
  if (!canCheckForUpdates()) {
    tell(tr("Updates of %1 come with your system's packages.").arg(applicationName()),
         tr("Your system's software manager installs new versions."));
    // Sent although no checkStarted came before it, so a button that waits for the end of the
    // check comes back here too.
    Q_EMIT checkFinished();
    return;
  }
  check(Asked::byUser);
}

void StandardUpdaterController::checkForUpdatesInBackground() {
  if (canCheckForUpdates()) check(Asked::inBackground);
}

void StandardUpdaterController::scheduleBackgroundChecks(double delay) {
  // A pending schedule wins and the new delay is ignored, so repeated calls do not multiply the
  // checks.
  if (m_backgroundSchedule || !canCheckForUpdates()) return;
  // The scheduled check goes with this object, which stopping the checks deletes.
  m_backgroundSchedule = std::make_unique<QObject>();
  platform::MainQueue::after(
      delay,
      [this] {
        // Must be cleared before the last call here, which would otherwise return at once and end
        // the daily checks. That call sets the next check 24 * 60 * 60 = 86,400 seconds ahead.
        m_backgroundSchedule.reset();
        checkForUpdatesInBackground();
        scheduleBackgroundChecks(UpdateDelay::backgroundCheckInterval);
      },
      m_backgroundSchedule.get());
}

void StandardUpdaterController::check(Asked asked) {
  // A request during a running check is dropped; the running one keeps its own Asked value.
  if (m_checking) return;
  m_checking = true;
  Q_EMIT checkStarted();
  m_loader->load(feedUrl(),
                 [this, asked](const platform::Result<QByteArray>& feed) { feedLoaded(asked, feed); });
}

void StandardUpdaterController::feedLoaded(Asked asked, const platform::Result<QByteArray>& feed) {
  // Cleared before checkFinished is sent, so a listener may start a new check from that signal.
  m_checking = false;
  // A failed load is turned into a failed parse result, so both kinds of failure take the one path
  // below.
  const platform::Result<QList<model::UpdateFeedItem>> items =
      feed ? model::parseUpdateFeed(feed.value)
           : platform::Result<QList<model::UpdateFeedItem>>::failure(feed.error);
  if (!items) {
    platform::log(QStringLiteral("WARNING: #uF3edL - ") + items.error);
    if (asked == Asked::byUser) tell(tr("The check for updates failed."), items.error, true);
    Q_EMIT checkFinished();
    return;
  }
  // Replaced after each feed that could be read, and empty when nothing is to be offered; a failed
  // check returns earlier and keeps the previous offer.
  m_offered = model::chooseUpdate(items.value, *m_delegate, platform::UserDefaults::standard(),
                                  QCoreApplication::applicationVersion());
  if (m_offered) {
    offer(*m_offered);
  } else if (asked == Asked::byUser) {
    tell(tr("%1 is up to date.").arg(applicationName()),
         tr("Version %1 is the newest version there is.").arg(QCoreApplication::applicationVersion()));
  }
  Q_EMIT checkFinished();
}

void StandardUpdaterController::offer(const model::UpdateFeedItem& item) {
  const QUrl page = item.link.isEmpty() ? releaseNotesPage(applicationName()) : item.link;
  m_prompter.alert(nullptr,
                   {shell::AlertRequest::Style::informational,
                    tr("A new version of %1 is available.").arg(applicationName()),
                    tr("%1 %2 is available; you have %3. Its page tells what is new and how to get it.")
                        .arg(applicationName(), item.versionString, QCoreApplication::applicationVersion()),
                    {tr("Open Page"), tr("Later")},
                    {}},
                   [this, page](int button, bool) {
                     // Button 0 is Open Page, the first in the list above. With an empty page
                     // nothing is opened or logged; the warning is only for an address that could
                     // not be opened.
                     if (button == 0 && !page.isEmpty() && !m_prompter.openUrl(page))
                       platform::log(QStringLiteral("WARNING: #wrtTRTu56Z5"));
                   });
}

void StandardUpdaterController::tell(const QString& message, const QString& informative, bool warning) {
  m_prompter.alert(nullptr,
                   {warning ? shell::AlertRequest::Style::warning : shell::AlertRequest::Style::informational,
                    message,
                    informative,
                    {},
                    {}},
                   [](int, bool) {});
}

}  // namespace preferences
