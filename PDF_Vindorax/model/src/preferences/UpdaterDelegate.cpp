/*
 * Decides which feed item, if any, is offered as an update. chooseUpdate asks the delegate first,
 * falls back to the highest version when betas are allowed, and finally drops whatever is not
 * newer than the running version.
 */
#include "model/preferences/UpdaterDelegate.h"

#include "model/settings/Settings.h"

#include <platform/Log.h>
#include <platform/UserDefaults.h>

namespace model {

UpdaterDelegate::UpdaterDelegate(QObject* parent) : QObject(parent) {}

// Only capitals count: "5.0 BETA 2" is a beta title, "5.0 beta 2" is not.
bool UpdaterDelegate::isBetaTitle(const QString& title) {
  return title.contains(QLatin1String("BETA"), Qt::CaseSensitive);
}

std::optional<UpdateFeedItem> UpdaterDelegate::bestValidUpdate(const QList<UpdateFeedItem>& items,
                                                               platform::UserDefaults& defaults) const {
  if (Settings(defaults).DownloadBetaVersions()) {
    platform::log(QStringLiteral("Use Beta Version if available…"));
    return std::nullopt;
  }
  // The first suitable item in feed order is taken, without comparing versions, so a feed has to
  // list its newest release first.
  for (const UpdateFeedItem& item : items) {
    if (item.title.isEmpty() || isBetaTitle(item.title)) continue;
    platform::log(QStringLiteral("Found ") + item.title + QStringLiteral(" (") + item.versionString +
                  QStringLiteral(")"));
    return item;
  }
  platform::log(QStringLiteral(
      "Only found betas, so return beta even if not selected, sicne there is nothing else we could update to "
      "and we have to return something."));  // sic
  return std::nullopt;
}

std::optional<UpdateFeedItem> chooseUpdate(const QList<UpdateFeedItem>& items,
                                           const UpdaterDelegate& delegate, platform::UserDefaults& defaults,
                                           const QString& runningVersion) {
  std::optional<UpdateFeedItem> chosen = delegate.bestValidUpdate(items, defaults);
  // Without an answer the delegate either allows betas (then the newest item of all) or found
  // nothing but betas, which a user who did not ask for them is not offered.
  if (!chosen && Settings(defaults).DownloadBetaVersions()) {
    // The strict comparison keeps the earlier item when two versions are equal.
    for (const UpdateFeedItem& item : items)
      if (!chosen || compareVersions(item.versionString, chosen->versionString) > 0) chosen = item;
  }
  // An equal version is refused as well, so the running version is not offered to itself.
  if (!chosen || compareVersions(chosen->versionString, runningVersion) <= 0) return std::nullopt;
  return chosen;
}

}  // namespace model
