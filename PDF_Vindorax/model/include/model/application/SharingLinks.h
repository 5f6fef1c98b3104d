// The addresses the result's share menu opens for a text: an e-mail with the text as its body
// and the pages of two social networks that compose a post with it.
#pragma once

#include <QString>
#include <QUrl>

namespace model {

// The pages and the account the posts credit.
namespace SharingPages {
inline constexpr char tweetComposition[] = "https://twitter.com/intent/tweet";
inline constexpr char tweetAccount[] = "PDFVindorax";
inline constexpr char facebookSharer[] = "https://www.facebook.com/sharer/sharer.php";
}  // namespace SharingPages

// A query value with every character outside the unreserved set (letters, digits, "-", ".", "_",
// "~") percent-encoded as UTF-8, so that "&", "=", "+" and "#" in the text stay part of the value.
QByteArray encodedQueryValue(const QString& text);

// "mailto:?body=" and the text.
QUrl mailUrl(const QString& text);
// The tweet-composition page with "?text=" the text and "&via=" the account.
QUrl tweetUrl(const QString& text);
// The sharer page with "?p=" the text.
QUrl facebookShareUrl(const QString& text);

}  // namespace model
