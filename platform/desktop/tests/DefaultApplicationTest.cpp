// The default application's name: read from the desktop entry that the user's MIME settings name.
#include <platform/desktop/DefaultApplication.h>

#include <platform/MainQueue.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <optional>

namespace {

bool writeText(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

std::optional<QString> lookUp(const QString& mimeType) {
  std::optional<QString> name;
  platform::findDefaultApplicationName(mimeType, [&name](const QString& found) { name = found; });
  QElapsedTimer timer;
  timer.start();
  while (!name && timer.elapsed() < 20000) {
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  return name;
}

TEST(DefaultApplicationTest, TheNameComesInTheUsersLanguageWhereTheEntryHasOne) {
  const QString entry = QDir::homePath() + QStringLiteral("/entry.desktop");
  ASSERT_TRUE(
      writeText(entry,
                "[Desktop Entry]\nType=Application\nName=Document Viewer\nName[de]=Dokumentenbetrachter\n"
                "Name[de_AT]=Dokumentbetrachter\n\n[Desktop Action New]\nName=New Window\n"));
  struct Case {
    const char* locale;
    const char* name;
  };
  for (const Case c : {Case{"en_GB", "Document Viewer"}, Case{"de_DE", "Dokumentenbetrachter"},
                       Case{"de_AT", "Dokumentbetrachter"}, Case{"", "Document Viewer"}})
    EXPECT_EQ(platform::desktopEntryName(entry, QString::fromLatin1(c.locale)), QString::fromUtf8(c.name))
        << c.locale;
  EXPECT_TRUE(
      platform::desktopEntryName(QDir::homePath() + QStringLiteral("/none.desktop"), QString()).isEmpty());
}

TEST(DefaultApplicationTest, TheUsersDefaultForAKindOfFileIsFoundByItsEntry) {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  ASSERT_TRUE(
      writeText(config + QStringLiteral("/mimeapps.list"),
                "[Default Applications]\napplication/x-vindorax-test=vindorax-test-viewer.desktop\n"));
  ASSERT_TRUE(writeText(data + QStringLiteral("/applications/vindorax-test-viewer.desktop"),
                        "[Desktop Entry]\nType=Application\nName=Test Viewer\nExec=true %f\n"
                        "MimeType=application/x-vindorax-test;\n"));
  const std::optional<QString> name = lookUp(QStringLiteral("application/x-vindorax-test"));
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, QStringLiteral("Test Viewer"));
  // Nothing set for a kind: no name.
  const std::optional<QString> none = lookUp(QStringLiteral("application/x-vindorax-nobody"));
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->isEmpty());
}

}  // namespace
