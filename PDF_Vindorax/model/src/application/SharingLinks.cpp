/*
 * Builds links that carry a text to a mail program or a sharing page. The text is percent-encoded
 * before it is joined to the query, so a "&" or "#" inside it cannot end the value early.
 */
#include "model/application/SharingLinks.h"

namespace model {

namespace {

QUrl withQuery(const char* page, const QByteArray& query) {
  // fromEncoded() takes the bytes as already encoded, which avoids encoding the text twice.
  return QUrl::fromEncoded(QByteArray(page) + '?' + query, QUrl::StrictMode);
}

}  // namespace

QByteArray encodedQueryValue(const QString& text) {
  return QUrl::toPercentEncoding(text);
}

QUrl mailUrl(const QString& text) {
  return QUrl::fromEncoded("mailto:?body=" + encodedQueryValue(text), QUrl::StrictMode);
}

QUrl tweetUrl(const QString& text) {
  return withQuery(SharingPages::tweetComposition,
                   "text=" + encodedQueryValue(text) +
                       "&via=" + encodedQueryValue(QString::fromLatin1(SharingPages::tweetAccount)));
}

QUrl facebookShareUrl(const QString& text) {
  return withQuery(SharingPages::facebookSharer, "p=" + encodedQueryValue(text));
}

}  // namespace model
