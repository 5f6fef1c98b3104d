// Tests of the documents the application ships for its about screen: both are found, read as the
// about screen reads them, and the licence holds the whole of LICENSE, its angle brackets included.
#include "colophix/DocumentWindows.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

using colophix::attributedStringFromRTF;

QString licenceFile() {
  QFile file(qEnvironmentVariable("VINDORAX_SOURCE_DIR") + QStringLiteral("/LICENSE"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return QString::fromUtf8(file.readAll());
}

// Text as a document shows it: runs of white space of any kind count as one blank.
QString collapsed(const QString& text) {
  return text.simplified().replace(QChar::Nbsp, QLatin1Char(' ')).simplified();
}

TEST(Documents, TheLicenceAgreementHoldsTheWholeLicence) {
  std::unique_ptr<QTextDocument> document = attributedStringFromRTF(QStringLiteral("License Agreement"));
  ASSERT_NE(document, nullptr);
  const QString shown = collapsed(document->toPlainText());
  EXPECT_TRUE(shown.startsWith(QStringLiteral("PDF Vindorax")));
  EXPECT_TRUE(shown.contains(
      QStringLiteral("either version 3 of the License, or (at your option) any later version")));
  EXPECT_TRUE(shown.contains(collapsed(licenceFile()))) << "the licence text is cut or changed";
  EXPECT_TRUE(shown.contains(
      QStringLiteral("<one line to give the program's name and a brief idea of what it does.>")));
}

TEST(Documents, TheAcknowledgmentsNameEveryLibraryTheBuildLinks) {
  std::unique_ptr<QTextDocument> document = attributedStringFromRTF(QStringLiteral("Acknowledgments"));
  ASSERT_NE(document, nullptr);
  const QString shown = document->toPlainText();
  EXPECT_FALSE(shown.contains(QStringLiteral("**")));  // read as Markdown
  for (const char* library : {"Qt 6", "qpdf", "Poppler", "libplist", "libjpeg-turbo", "zlib", "OpenJPEG",
                              "LibTIFF", "Little CMS", "HarfBuzz", "jbig2dec", "SQLite"})
    EXPECT_TRUE(shown.contains(QString::fromLatin1(library))) << library;
}

}  // namespace
