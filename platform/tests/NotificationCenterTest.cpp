// Tests of named notifications: order, sender filters, removal during delivery, contexts, threads.
#include "platform/NotificationCenter.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <memory>

namespace {

using platform::NotificationCenter;

NotificationCenter& center() {
  return NotificationCenter::defaultCenter();
}

// Each test posts its own name, so observers left by one test never meet another's posts.
QString uniqueName() {
  // Valid because the fixture is built while its test is already current; outside a running test
  // this pointer is null.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return QStringLiteral("Test.") + QString::fromUtf8(info->name());
}

class NotificationCenterTest : public ::testing::Test {
 protected:
  // Destroyed with the fixture, which ends the observers bound to it; their handlers refer to the
  // fixture or to the test's locals.
  QObject m_context;
  QString m_name = uniqueName();
  QStringList m_calls;

  // Adds an observer that merely notes its label in m_calls, so the list shows who was called and
  // in what order. A null sender accepts posts from whatever object.
  NotificationCenter::ObserverId record(const QString& label, const QObject* sender = nullptr) {
    return center().addObserver(
        m_name, &m_context, [this, label](QObject*) { m_calls << label; }, sender);
  }
};

TEST_F(NotificationCenterTest, DeliversAtOnceInOrderWithTheObject) {
  QObject object;
  QObject* received = nullptr;
  record(QStringLiteral("1"));
  center().addObserver(m_name, &m_context, [&](QObject* o) {
    received = o;
    m_calls << QStringLiteral("2");
  });
  record(QStringLiteral("3"));
  // The longer name begins with the posted one, so a match by prefix would be caught.
  center().addObserver(m_name + QStringLiteral("Other"), &m_context,
                       [&](QObject*) { m_calls << QStringLiteral("other"); });

  center().post(m_name, &object);
  // Checked without running the event loop: a post on the main thread delivers before it returns.
  EXPECT_EQ(m_calls, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
  EXPECT_EQ(received, &object);
}

// The filter compares the posted object, so a post with nullptr misses the filtered observer as
// well.
TEST_F(NotificationCenterTest, ASenderFilterTakesOnlyThatObject) {
  QObject profileA;
  QObject profileB;
  record(QStringLiteral("any"));
  record(QStringLiteral("onlyA"), &profileA);
  const struct {
    QObject* object;
    QStringList expected;
  } cases[] = {
      {&profileA, {QStringLiteral("any"), QStringLiteral("onlyA")}},
      {&profileB, {QStringLiteral("any")}},
      {nullptr, {QStringLiteral("any")}},
  };
  for (const auto& c : cases) {
    m_calls.clear();
    center().post(m_name, c.object);
    EXPECT_EQ(m_calls, c.expected);
  }
}

TEST_F(NotificationCenterTest, AnObserverMayRemoveItselfWhileNotified) {
  // The handler captures it by reference, since the id exists only after addObserver returns.
  NotificationCenter::ObserverId self = 0;
  record(QStringLiteral("before"));
  self = center().addObserver(m_name, &m_context, [&](QObject*) {
    m_calls << QStringLiteral("once");
    center().removeObserver(self);
  });
  record(QStringLiteral("after"));

  center().post(m_name);
  center().post(m_name);
  EXPECT_EQ(m_calls, (QStringList{QStringLiteral("before"), QStringLiteral("once"), QStringLiteral("after"),
                                  QStringLiteral("before"), QStringLiteral("after")}));
}

// In the first post, "first" removes the second observer before its turn and adds another, which
// has to wait for the next post.
TEST_F(NotificationCenterTest, RemovedAndAddedObserversDuringDelivery) {
  NotificationCenter::ObserverId later = 0;
  center().addObserver(m_name, &m_context, [&](QObject*) {
    m_calls << QStringLiteral("first");
    // In the second post this id is already gone, so removing it again must do no harm.
    center().removeObserver(later);
    if (m_calls.size() == 1) record(QStringLiteral("added"));
  });
  later = record(QStringLiteral("removed before its turn"));

  center().post(m_name);
  EXPECT_EQ(m_calls, QStringList{QStringLiteral("first")});
  center().post(m_name);
  EXPECT_EQ(m_calls,
            (QStringList{QStringLiteral("first"), QStringLiteral("first"), QStringLiteral("added")}));
}

TEST_F(NotificationCenterTest, ContextsEndTheirObservers) {
  auto owner = std::make_unique<QObject>();
  auto victim = std::make_unique<QObject>();
  center().addObserver(m_name, owner.get(), [&](QObject*) { m_calls << QStringLiteral("owner"); });
  // A second observer on the same context shows that removeObservers takes away both, not just
  // one.
  center().addObserver(m_name, owner.get(), [&](QObject*) { m_calls << QStringLiteral("owner2"); });
  center().addObserver(m_name, &m_context, [&](QObject*) {
    m_calls << QStringLiteral("killer");
    victim.reset();  // destroyed by an earlier handler of the same post
  });
  center().addObserver(m_name, victim.get(), [&](QObject*) { m_calls << QStringLiteral("victim"); });

  center().post(m_name);
  EXPECT_EQ(m_calls,
            (QStringList{QStringLiteral("owner"), QStringLiteral("owner2"), QStringLiteral("killer")}));

  m_calls.clear();
  center().removeObservers(owner.get());
  center().post(m_name);
  EXPECT_EQ(m_calls, QStringList{QStringLiteral("killer")});

  m_calls.clear();
  // owner is still alive and can be used again after removeObservers. Its destruction must then
  // end the observer without an explicit removal.
  center().addObserver(m_name, owner.get(), [&](QObject*) { m_calls << QStringLiteral("owner3"); });
  owner.reset();
  center().post(m_name);
  EXPECT_EQ(m_calls, QStringList{QStringLiteral("killer")});
}

TEST_F(NotificationCenterTest, HandlersMayPostAgain) {
  const QString inner = m_name + QStringLiteral(".inner");
  center().addObserver(inner, &m_context, [&](QObject*) { m_calls << QStringLiteral("inner"); });
  center().addObserver(m_name, &m_context, [&](QObject*) {
    m_calls << QStringLiteral("outer");
    // The nested post is delivered in full before the outer one goes on to its next observer,
    // hence inner before outer2.
    center().post(inner);
  });
  record(QStringLiteral("outer2"));
  center().post(m_name);
  EXPECT_EQ(m_calls,
            (QStringList{QStringLiteral("outer"), QStringLiteral("inner"), QStringLiteral("outer2")}));
}

TEST_F(NotificationCenterTest, PostsFromOtherThreadsArriveOnTheMainThread) {
  QObject object;
  auto doomed = std::make_unique<QObject>();
  QThread* deliveredOn = nullptr;
  QList<QObject*> objects;
  center().addObserver(m_name, &m_context, [&](QObject* o) {
    deliveredOn = QThread::currentThread();
    objects << o;
  });
  // Taken here so that the worker uses a plain pointer and leaves the unique_ptr to the main
  // thread.
  QObject* doomedPointer = doomed.get();
  std::unique_ptr<QThread> worker(QThread::create([&] {
    center().post(m_name, doomedPointer);
    center().post(m_name, &object);
  }));
  worker->start();
  worker->wait();
  // The main thread was blocked in wait, so both posts are still queued.
  EXPECT_TRUE(objects.isEmpty());
  doomed.reset();  // before delivery: that post is dropped
  ASSERT_TRUE(testsupport::processEventsUntil([&] { return !objects.isEmpty(); }));
  // One more pass gives a wrongly delivered extra post the chance to show up.
  QCoreApplication::processEvents();
  EXPECT_EQ(objects, QList<QObject*>{&object});
  EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
}

}  // namespace
