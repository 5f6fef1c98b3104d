// The completion notification through a fake notification service on a private session bus.
#include "UiTestSupport.h"

#include <PrivateSessionBus.h>

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/settings/Settings.h>

#include <gtest/gtest.h>

namespace {

using desktoptest::FakeNotificationService;
using desktoptest::PrivateSessionBus;
using uitest::AppHarness;

class CompletionNotificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!m_bus.isRunning()) GTEST_SKIP() << "dbus-daemon could not be started";
    m_service = std::make_unique<FakeNotificationService>(m_bus.connect(QStringLiteral("service")));
    ASSERT_TRUE(m_service->isRegistered());
    h = std::make_unique<AppHarness>(m_bus.connect(QStringLiteral("app")));
  }
  void TearDown() override { h.reset(); }
  void addFiles(int count) {
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i)
      urls << QUrl::fromLocalFile(h->writePdf(QStringLiteral("f%1.pdf").arg(i)));
    h->app().filesArrayController()->addFiles(urls);
    ASSERT_TRUE(h->settleFiles());
    h->settle([&] { return false; }, std::chrono::milliseconds(300));
  }

  PrivateSessionBus m_bus;
  std::unique_ptr<FakeNotificationService> m_service;
  std::unique_ptr<AppHarness> h;
};

TEST_F(CompletionNotificationTest, OneNoticeForEveryFileThatFinished) {
  model::Settings().setShowNotificatonAndPlaySound(true);
  h->launch();
  addFiles(3);
  ASSERT_EQ(m_service->shown.size(), 1);
  EXPECT_EQ(m_service->shown[0].body, QStringLiteral("3 compressions have been completed."));
  EXPECT_EQ(m_service->shown[0].hints.value(QStringLiteral("sound-name")).toString(),
            QStringLiteral("complete"));
  EXPECT_EQ(model::compressionsSinceLastNotification(), 0);
  // The notice is withdrawn 3 s later.
  EXPECT_TRUE(h->settle([&] { return m_service->closed.size() == 1; }, std::chrono::seconds(10)));

  addFiles(1);
  ASSERT_EQ(m_service->shown.size(), 2);
  EXPECT_EQ(m_service->shown[1].body, QStringLiteral("A compression has been completed."));
}

TEST_F(CompletionNotificationTest, NothingWhileTheSettingIsOffAndTheCountStartsAgain) {
  h->launch();
  addFiles(2);
  EXPECT_TRUE(m_service->shown.isEmpty());
  EXPECT_EQ(model::compressionsSinceLastNotification(), 0);
  model::Settings().setShowNotificatonAndPlaySound(true);
  addFiles(1);
  ASSERT_EQ(m_service->shown.size(), 1);
  EXPECT_EQ(m_service->shown[0].body, QStringLiteral("A compression has been completed."));
}

TEST_F(CompletionNotificationTest, AMissingServiceLeavesTheSettingOn) {
  m_service.reset();
  model::Settings().setShowNotificatonAndPlaySound(true);
  h->launch();
  h->app().requestNotificationPermission();
  h->settle([&] { return false; }, std::chrono::milliseconds(500));
  EXPECT_TRUE(model::Settings().ShowNotificatonAndPlaySound());
}

}  // namespace
