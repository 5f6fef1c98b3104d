// The update feed: an RSS 2.0 document whose items name the versions that can be had, and the
// order of version strings.
//
//   <rss version="2.0"><channel>
//     <item>
//       <title>Version 4.3</title>
//       <version>4.3</version>
//       <link>https://www.vindorax.org/pdf-vindorax/</link>
//     </item>
//   </channel></rss>
//
// Elements are matched by their local name, whatever their namespace, so a feed may write
// <app:version> (or <app:shortVersionString> when it has no version). The feed is only ever read:
// nothing in it is downloaded or run.
#pragma once

#include <platform/Result.h>

#include <QList>
#include <QString>
#include <QUrl>

namespace model {

struct UpdateFeedItem {
  QString title;          // may be empty: the feed gave none
  QString versionString;  // e.g. "4.3" or "4.3 Beta 2"
  QUrl link;              // the version's page; empty unless it is an https address
};

// The items in feed order; items without a version are left out. Fails with the reader's message
// (and line) when the document is not well-formed XML or has no <rss> root. External
// entities and DTDs are never loaded.
platform::Result<QList<UpdateFeedItem>> parseUpdateFeed(const QByteArray& document);

// Orders two version strings: < 0 when a is older, 0 when they name the same version, > 0 when a
// is newer. Numbers compare by value and missing trailing parts count as 0 ("4.2" equals
// "4.2.0"); a version with a pre-release suffix ("4.3 Beta 2", "4.3rc1") is older than the same
// version without one; two suffixes compare as words with numbers by value.
int compareVersions(const QString& a, const QString& b);

}  // namespace model
