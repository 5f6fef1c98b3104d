// One instance per user: the hand-over of a second start, a stale socket and a refused message.
#include <platform/desktop/SingleInstance.h>

#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>

#include <future>

namespace {

using platform::SingleInstance;

// The second start runs in a thread of its own, as it would in a process of its own, while the
// first one's event loop answers it.
bool handOverFromAnotherStart(const QString& name, const QStringList& paths) {
  auto result =
      std::async(std::launch::async, [name, paths] { return SingleInstance(name).handOver(paths); });
  testsupport::processEventsUntil(
      [&] { return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
  return result.get();
}

TEST(SingleInstanceTest, ASecondStartHandsItsAbsolutePathsToTheFirst) {
  SingleInstance first(QStringLiteral("handover"));
  ASSERT_TRUE(first.listen());
  QList<QStringList> requests;
  QObject::connect(&first, &SingleInstance::openRequested,
                   [&](const QStringList& paths) { requests << paths; });

  EXPECT_TRUE(handOverFromAnotherStart(QStringLiteral("handover"),
                                       {QStringLiteral("/tmp/a.pdf"), QStringLiteral("b.pdf")}));
  EXPECT_TRUE(handOverFromAnotherStart(QStringLiteral("handover"), {}));
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[0], (QStringList{QStringLiteral("/tmp/a.pdf"),
                                      QDir::current().absoluteFilePath(QStringLiteral("b.pdf"))}));
  EXPECT_TRUE(requests[1].isEmpty());

  // While the first listens, another cannot.
  SingleInstance second(QStringLiteral("handover"));
  EXPECT_FALSE(second.listen());
}

TEST(SingleInstanceTest, WithoutARunningInstanceNothingTakesThePaths) {
  EXPECT_FALSE(SingleInstance(QStringLiteral("nobody")).handOver({QStringLiteral("/tmp/a.pdf")}));
}

TEST(SingleInstanceTest, TheSocketOfAnInstanceThatIsGoneIsReplaced) {
  SingleInstance instance(QStringLiteral("stale"));
  QFile stale(instance.socketPath());
  ASSERT_TRUE(QDir().mkpath(QFileInfo(instance.socketPath()).absolutePath()));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  EXPECT_TRUE(instance.listen());
  EXPECT_TRUE(handOverFromAnotherStart(QStringLiteral("stale"), {QStringLiteral("/x.pdf")}));
}

TEST(SingleInstanceTest, AMessageLargerThanTheLimitIsRefused) {
  SingleInstance first(QStringLiteral("large"));
  ASSERT_TRUE(first.listen());
  int requests = 0;
  QObject::connect(&first, &SingleInstance::openRequested, [&] { ++requests; });
  QLocalSocket socket;
  socket.connectToServer(first.socketPath());
  ASSERT_TRUE(socket.waitForConnected(3000));
  QByteArray header;
  QDataStream(&header, QIODevice::WriteOnly) << quint32(SingleInstance::maxMessageBytes + 1);
  socket.write(header);
  socket.flush();
  EXPECT_TRUE(testsupport::processEventsUntil(
      [&] { return socket.state() == QLocalSocket::UnconnectedState; }, std::chrono::seconds(10)));
  EXPECT_EQ(requests, 0);
}

}  // namespace
