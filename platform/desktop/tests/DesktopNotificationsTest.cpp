// The notification service client against a fake service on a private session bus.
#include "PrivateSessionBus.h"

#include <platform/desktop/DesktopNotifications.h>
#include <platform/desktop/LauncherEntry.h>

#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

using desktoptest::FakeNotificationService;
using desktoptest::PrivateSessionBus;
using platform::DesktopNotifications;

class DesktopNotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!m_bus.isRunning()) GTEST_SKIP() << "dbus-daemon could not be started";
  }
  PrivateSessionBus m_bus;
};

std::optional<QString> waitForAnswer(std::optional<QString>& answer) {
  testsupport::processEventsUntil([&] { return answer.has_value(); }, std::chrono::seconds(10));
  return answer;
}

TEST_F(DesktopNotificationsTest, ShowsTheNoticeWithItsSoundAndClosesItAgain) {
  FakeNotificationService service(m_bus.connect(QStringLiteral("service")));
  ASSERT_TRUE(service.isRegistered());
  DesktopNotifications notifications(m_bus.connect(QStringLiteral("client")));

  std::optional<QString> error;
  notifications.show({QStringLiteral("PDF Vindorax"), QStringLiteral("pdf-vindorax"),
                      QStringLiteral("pdf-vindorax"), QStringLiteral("PDF Vindorax"),
                      QStringLiteral("A compression has been completed."), QStringLiteral("complete")},
                     [&](const QString& e) { error = e; });
  ASSERT_EQ(waitForAnswer(error), QString());
  ASSERT_EQ(service.shown.size(), 1);
  EXPECT_EQ(service.shown[0].summary, QStringLiteral("PDF Vindorax"));
  EXPECT_EQ(service.shown[0].body, QStringLiteral("A compression has been completed."));
  EXPECT_EQ(service.shown[0].hints.value(QStringLiteral("sound-name")).toString(),
            QStringLiteral("complete"));
  EXPECT_EQ(service.shown[0].hints.value(QStringLiteral("desktop-entry")).toString(),
            QStringLiteral("pdf-vindorax"));

  notifications.closeAll();
  EXPECT_TRUE(testsupport::processEventsUntil([&] { return service.closed == QList<uint>{1}; },
                                              std::chrono::seconds(10)));
}

TEST_F(DesktopNotificationsTest, AMissingServiceIsAnErrorForEveryCall) {
  DesktopNotifications notifications(m_bus.connect(QStringLiteral("lonely")));
  std::optional<QString> shown, available;
  notifications.show({}, [&](const QString& e) { shown = e; });
  notifications.checkAvailability([&](const QString& e) { available = e; });
  ASSERT_TRUE(waitForAnswer(shown).has_value());
  EXPECT_FALSE(shown->isEmpty());
  ASSERT_TRUE(waitForAnswer(available).has_value());
  EXPECT_FALSE(available->isEmpty());
}

TEST(LauncherEntryTest, OnlyDotsBecomeACount) {
  struct Case {
    const char* label;
    qint64 count;
  };
  for (const Case& c :
       {Case{"", 0}, Case{".", 1}, Case{"..", 2}, Case{"...", 3}, Case{"....", 0}, Case{"BETA", 0}})
    EXPECT_EQ(platform::LauncherEntry::countForLabel(QString::fromLatin1(c.label)), c.count) << c.label;
}

}  // namespace
