// Tests of main-thread dispatch: queued and delayed tasks, contexts, and the test clock.
#include "platform/MainQueue.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

using platform::MainQueue;
using platform::TestClock;

// Waits for the work to end, so it may capture locals by reference. The main thread is blocked
// meanwhile and handles no events until this returns.
void runInThread(const std::function<void()>& work) {
  std::unique_ptr<QThread> thread(QThread::create(work));
  thread->start();
  thread->wait();
}

TEST(MainQueue, AsyncRunsOnTheMainThreadAfterTheCurrentEvent) {
  QThread* ranOn = nullptr;
  int runs = 0;
  runInThread([&] {
    EXPECT_FALSE(MainQueue::isMainThread());
    MainQueue::async([&] {
      ranOn = QThread::currentThread();
      ++runs;
    });
  });
  MainQueue::async([&] { ++runs; });
  EXPECT_EQ(runs, 0);  // never inline
  ASSERT_TRUE(testsupport::processEventsUntil([&] { return runs == 2; }));
  EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
  EXPECT_TRUE(MainQueue::isMainThread());
}

TEST(MainQueue, ADestroyedContextCancelsTheTask) {
  bool ran = false;
  bool kept = false;
  auto context = std::make_unique<QObject>();
  QObject survivor;
  MainQueue::async([&] { ran = true; }, context.get());
  // Queued second as a marker: once it has run, the cancelled task has had its turn too.
  MainQueue::async([&] { kept = true; }, &survivor);
  context.reset();
  ASSERT_TRUE(testsupport::processEventsUntil([&] { return kept; }));
  EXPECT_FALSE(ran);
}

TEST(MainQueue, AfterWaitsForRealTimeWithoutAClock) {
  QElapsedTimer timer;
  timer.start();
  qint64 elapsed = -1;
  MainQueue::after(0.03, [&] { elapsed = timer.elapsed(); });
  ASSERT_TRUE(testsupport::processEventsUntil([&] { return elapsed >= 0; }));
  // Five milliseconds of slack, since Qt's coarse timers may fire slightly early.
  EXPECT_GE(elapsed, 25);
}

// The existence of the clock is enough to divert MainQueue::after from real time; it is not passed
// along. The steps add up to 0, 0.09, 0.1 and 0.5, and expected lists what has run so far. Tasks
// due together run in the order of their requests, a before c.
TEST(TestClock, TasksRunWhenDueInDueOrder) {
  TestClock clock;
  QStringList ran;
  MainQueue::after(0.5, [&] { ran << QStringLiteral("a@0.5"); });
  MainQueue::after(0.1, [&] { ran << QStringLiteral("b@0.1"); });
  MainQueue::after(0.5, [&] { ran << QStringLiteral("c@0.5"); });
  MainQueue::after(0, [&] { ran << QStringLiteral("d@0"); });
  EXPECT_EQ(clock.pendingCount(), 4);
  QCoreApplication::processEvents();
  EXPECT_TRUE(ran.isEmpty());  // nothing runs on real time

  const struct {
    double step;
    QStringList expected;
  } steps[] = {
      {0, {QStringLiteral("d@0")}},
      {0.09, {QStringLiteral("d@0")}},
      {0.01, {QStringLiteral("d@0"), QStringLiteral("b@0.1")}},
      {0.4,
       {QStringLiteral("d@0"), QStringLiteral("b@0.1"), QStringLiteral("a@0.5"), QStringLiteral("c@0.5")}},
  };
  for (const auto& s : steps) {
    clock.advance(s.step);
    EXPECT_EQ(ran, s.expected) << "after " << clock.now();
  }
  EXPECT_DOUBLE_EQ(clock.now(), 0.5);
  EXPECT_EQ(clock.pendingCount(), 0);
}

// The inner tasks count from the time their parent was due, 0.1, and not from the target of the
// advance: they fall due at 0.3 and 0.6.
TEST(TestClock, TasksScheduledWhileAdvancingRunWhenTheyFallDue) {
  TestClock clock;
  QList<double> times;
  MainQueue::after(0.1, [&] {
    times << clock.now();
    MainQueue::after(0.2, [&] { times << clock.now(); });
    MainQueue::after(0.5, [&] { times << clock.now(); });
  });
  clock.advance(0.3);
  // The binary sum 0.1 + 0.2 lies slightly above 0.3, so the clock must tolerate such an error to
  // run the task within advance(0.3).
  EXPECT_EQ(times, (QList<double>{0.1, 0.1 + 0.2}));
  clock.advance(0.29);
  EXPECT_EQ(times.size(), 2);
  clock.advance(0.01);
  EXPECT_EQ(times.size(), 3);
}

TEST(TestClock, ADestroyedContextDropsTheTask) {
  TestClock clock;
  bool ran = false;
  auto context = std::make_unique<QObject>();
  MainQueue::after(
      1.0, [&] { ran = true; }, context.get());
  EXPECT_EQ(clock.pendingCount(), 1);
  context.reset();
  // The task leaves the count as soon as its context dies, without an advance.
  EXPECT_EQ(clock.pendingCount(), 0);
  clock.runAll();
  EXPECT_FALSE(ran);
}

TEST(TestClock, RequestsFromOtherThreadsJoinTheClock) {
  TestClock clock;
  // Starts away from zero to show that the delay counts from the clock's present time. Counted
  // from zero, the task would be due at 1.0 and run in the next advance.
  clock.advance(2.0);
  std::atomic<bool> ran{false};
  runInThread([&] { MainQueue::after(1.0, [&] { ran = true; }); });
  clock.advance(0.5);  // takes the request over at 2.0, due at 3.0
  EXPECT_FALSE(ran);
  EXPECT_EQ(clock.pendingCount(), 1);
  clock.advance(0.5);
  EXPECT_TRUE(ran);
}

TEST(TestClock, RunAllMovesTheClockAsFarAsNeeded) {
  TestClock clock;
  int runs = 0;
  std::function<void()> chain = [&] {
    // The fifth run requests nothing, which lets runAll finish at 10.5 + 4 * 0.35 = 11.9.
    if (++runs < 5) MainQueue::after(0.35, chain);
  };
  MainQueue::after(10.5, chain);
  clock.runAll();
  EXPECT_EQ(runs, 5);
  EXPECT_NEAR(clock.now(), 10.5 + 4 * 0.35, 1e-9);
}

TEST(TestClock, RunAllStopsATaskThatNeverEnds) {
  TestClock clock;
  int runs = 0;
  std::function<void()> poll = [&] {
    ++runs;
    MainQueue::after(0.35, poll);
  };
  MainQueue::after(0.35, poll);
  clock.runAll();  // must return
  EXPECT_GT(runs, 1000);
  // runAll gives up on the self-renewing task and leaves its latest request pending.
  EXPECT_EQ(clock.pendingCount(), 1);
}

TEST(TestClock, PendingTasksGoWithTheClock) {
  bool ran = false;
  {
    TestClock clock;
    MainQueue::after(1.0, [&] { ran = true; });
  }
  // A second clock shows that the task was dropped with the first rather than handed on.
  TestClock next;
  EXPECT_EQ(next.pendingCount(), 0);
  next.runAll();
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

}  // namespace
