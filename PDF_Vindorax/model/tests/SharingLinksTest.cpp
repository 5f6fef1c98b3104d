// The share menu's addresses: the text reaches each page whole, as one query value.
#include <model/application/SharingLinks.h>

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace {

const QString kShareText = QString::fromUtf8(
    "Just reduced the size of a PDF file by 61 % with PDF Vindorax for Linux \xF0\x9F\x91\x8F\n"
    "https://example.org/a?b=c&d=e#f");

TEST(SharingLinks, EveryAddressCarriesTheTextAsOneEncodedValue) {
  struct Case {
    QUrl url;
    QString prefix;  // everything before the text's value
    QString key;
    QString after;  // what follows the text's value
  };
  const QString encoded = QString::fromLatin1(model::encodedQueryValue(kShareText));
  const Case cases[] = {
      {model::mailUrl(kShareText), QStringLiteral("mailto:?body="), QStringLiteral("body"), QString()},
      {model::tweetUrl(kShareText), QStringLiteral("https://twitter.com/intent/tweet?text="),
       QStringLiteral("text"), QStringLiteral("&via=PDFVindorax")},
      {model::facebookShareUrl(kShareText), QStringLiteral("https://www.facebook.com/sharer/sharer.php?p="),
       QStringLiteral("p"), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix.toStdString());
    ASSERT_TRUE(c.url.isValid());
    EXPECT_EQ(c.url.toString(QUrl::FullyEncoded), c.prefix + encoded + c.after);
    // Read back by a query parser, the value is the text itself: "&", "=", "#", "+" and the line
    // break do not split or end it.
    EXPECT_EQ(QUrlQuery(c.url).queryItemValue(c.key, QUrl::FullyDecoded), kShareText);
    EXPECT_FALSE(c.url.hasFragment());
  }
}

TEST(SharingLinks, OnlyUnreservedCharactersStayAsTheyAre) {
  EXPECT_EQ(model::encodedQueryValue(QStringLiteral("aZ09-._~")), QByteArray("aZ09-._~"));
  EXPECT_EQ(model::encodedQueryValue(QStringLiteral("a b&c=d+e#f/g?\n")),
            QByteArray("a%20b%26c%3Dd%2Be%23f%2Fg%3F%0A"));
  EXPECT_EQ(model::encodedQueryValue(QString::fromUtf8("\xC3\xA9")), QByteArray("%C3%A9"));
}

}  // namespace
