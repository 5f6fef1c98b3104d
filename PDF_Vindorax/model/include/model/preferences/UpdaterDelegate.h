// Which version of the update feed the application offers: the delegate's beta rule and the
// updater's own choice around it.
#pragma once

#include "model/preferences/UpdateFeed.h"

#include <QList>
#include <QObject>

#include <optional>

namespace platform {
class UserDefaults;
}

namespace model {

// One per process, made with the application delegate. Reads only the settings and writes log
// lines, so any thread may ask it.
class UpdaterDelegate : public QObject {
  Q_OBJECT
 public:
  explicit UpdaterDelegate(QObject* parent = nullptr);

  // The item to offer, or none (the updater then chooses itself). With DownloadBetaVersions on:
  // none. Otherwise the first item, in feed order, whose title does not contain "BETA" (exactly,
  // in capitals); items without a title are skipped; none when every item is a beta.
  std::optional<UpdateFeedItem> bestValidUpdate(const QList<UpdateFeedItem>& items,
                                                platform::UserDefaults& defaults) const;

  // A title marks a beta with "BETA" in capitals ("Version 4.3 beta" is a regular version).
  static bool isBetaTitle(const QString& title);
};

// The version the updater offers: the delegate's answer, or with DownloadBetaVersions on the newest
// item of the feed. Never an item that is not newer than the running version, and never a beta to
// a user who did not ask for betas, also when the feed holds nothing else.
std::optional<UpdateFeedItem> chooseUpdate(const QList<UpdateFeedItem>& items,
                                           const UpdaterDelegate& delegate, platform::UserDefaults& defaults,
                                           const QString& runningVersion);

}  // namespace model
