/*
 * Reads an RSS update feed into a list of items and orders version texts. parseUpdateFeed walks
 * the XML once, descending through channels to the items, and returns either the whole list or a
 * failure. compareVersions is independent of the parser: it splits each text into leading numbers
 * and a suffix, and looks at the suffixes only when the numbers are equal.
 */
#include "model/preferences/UpdateFeed.h"

#include <QVersionNumber>
#include <QXmlStreamReader>

namespace model {

namespace {

// Anything but a valid https address with a host becomes an empty QUrl; the item itself is kept.
QUrl httpsLink(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() ? url : QUrl();
}

UpdateFeedItem readItem(QXmlStreamReader& reader) {
  UpdateFeedItem item;
  while (reader.readNextStartElement()) {
    // This is a view into the reader's data, so it is compared before the reader moves on to the
    // element's text.
    const QStringView name = reader.name();
    if (name == QLatin1String("title")) {
      item.title = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
    } else if (name == QLatin1String("version") ||
               (name == QLatin1String("shortVersionString") && item.versionString.isEmpty())) {
      // A version element overwrites what is there while shortVersionString only fills a gap, so
      // version wins whichever comes first.
      item.versionString = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
    } else if (name == QLatin1String("link")) {
      item.link = httpsLink(reader.readElementText(QXmlStreamReader::IncludeChildElements));
    } else {
      // Without the skip, the next readNextStartElement would step into the children of the
      // unknown element.
      reader.skipCurrentElement();
    }
  }
  return item;
}

void readItems(QXmlStreamReader& reader, QList<UpdateFeedItem>& items) {
  while (reader.readNextStartElement()) {
    const QStringView name = reader.name();
    if (name == QLatin1String("item")) {
      UpdateFeedItem item = readItem(reader);
      // An item without a version could not be compared with the running one, so it is dropped
      // here.
      if (!item.versionString.isEmpty()) items.append(std::move(item));
    } else if (name == QLatin1String("channel")) {
      readItems(reader, items);
    } else {
      reader.skipCurrentElement();
    }
  }
}

// The leading numbers of a version and what follows them.
struct VersionParts {
  QVersionNumber number;
  QString suffix;
};

VersionParts split(const QString& text) {
  const QString trimmed = text.trimmed();
  qsizetype suffixIndex = 0;
  // Normalizing removes trailing zeros, so "4.3.0" and "4.3" compare as equal. suffixIndex still
  // refers to the trimmed text: for "4.3-beta.2" it is 3, which leaves "-beta.2".
  QVersionNumber number = QVersionNumber::fromString(trimmed, &suffixIndex).normalized();
  QString suffix = trimmed.mid(suffixIndex).trimmed();
  // "4.3-beta.2", "4.3_rc1": the separator is not part of the suffix.
  while (!suffix.isEmpty() && !suffix.front().isLetterOrNumber()) suffix.remove(0, 1);
  return {number, suffix};
}

// The words and numbers of a pre-release suffix ("beta.2" gives "beta", "2").
QStringList suffixParts(const QString& suffix) {
  QStringList parts;
  QString part;
  for (const QChar c : suffix) {
    // A part ends at a separator and also where letters and digits meet, so "rc10" gives "rc" and
    // "10" just as "rc.10" does.
    if (!c.isLetterOrNumber() || (!part.isEmpty() && part.back().isDigit() != c.isDigit())) {
      if (!part.isEmpty()) parts.append(part);
      part.clear();
    }
    if (c.isLetterOrNumber()) part.append(c);
  }
  if (!part.isEmpty()) parts.append(part);
  return parts;
}

// Pre-release suffixes in order: numbers by value, words without regard to case.
int compareSuffixes(const QString& a, const QString& b) {
  const QStringList left = suffixParts(a), right = suffixParts(b);
  for (qsizetype i = 0; i < left.size() && i < right.size(); ++i) {
    const QString &x = left[i], &y = right[i];
    int order = 0;
    if (x.front().isDigit() && y.front().isDigit()) {
      // Compared as numbers, "beta.10" comes after "beta.9"; as text it would come before it.
      const QVersionNumber nx({x.toInt()}), ny({y.toInt()});
      order = QVersionNumber::compare(nx, ny);
    } else {
      order = x.compare(y, Qt::CaseInsensitive);
    }
    if (order != 0) return order < 0 ? -1 : 1;
  }
  // When all shared parts are equal, the suffix with more parts is the newer one: "beta" comes
  // before "beta.2".
  return left.size() == right.size() ? 0 : (left.size() < right.size() ? -1 : 1);
}

}  // namespace

platform::Result<QList<UpdateFeedItem>> parseUpdateFeed(const QByteArray& document) {
  using Parsed = platform::Result<QList<UpdateFeedItem>>;
  QXmlStreamReader reader(document);
  QList<UpdateFeedItem> items;
  if (reader.readNextStartElement()) {
    if (reader.name() != QLatin1String("rss"))
      return Parsed::failure(QStringLiteral("The update feed is no RSS document."));
    readItems(reader, items);
  }
  // The reading loops stop at an error just as they do at the end of an element, so only this
  // check tells a broken feed from a complete one. Items read before the error are discarded.
  if (reader.hasError())
    return Parsed::failure(QStringLiteral("The update feed could not be read: %1 (line %2)")
                               .arg(reader.errorString())
                               .arg(reader.lineNumber()));
  return Parsed::success(items);
}

int compareVersions(const QString& a, const QString& b) {
  const VersionParts left = split(a);
  const VersionParts right = split(b);
  if (const int byNumber = QVersionNumber::compare(left.number, right.number); byNumber != 0)
    return byNumber < 0 ? -1 : 1;
  // With equal numbers, a version without a suffix is the finished release and beats any with one:
  // "4.3" is newer than "4.3-beta.2".
  if (left.suffix.isEmpty() || right.suffix.isEmpty())
    return left.suffix.isEmpty() == right.suffix.isEmpty() ? 0 : (left.suffix.isEmpty() ? 1 : -1);
  return compareSuffixes(left.suffix, right.suffix);
}

}  // namespace model
