// Main-thread dispatch through the Qt event loop, with a fake clock for delayed steps in tests.
#include "platform/MainQueue.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>

namespace platform {

namespace {

std::atomic<TestClock*> g_installedClock{nullptr};

constexpr int kRunAllLimit = 100000;
// Delays are sums of decimal fractions (0.1 + 0.2 > 0.3 in binary): a task due within this margin
// of the target time is due.
constexpr double kDueTolerance = 1e-9;

// A task with its optional context: it runs only while the context lives.
struct GuardedTask {
  std::function<void()> task;
  bool guarded = false;
  QPointer<const QObject> context;

  GuardedTask(std::function<void()> t, const QObject* c)
      : task(std::move(t)), guarded(c != nullptr), context(c) {}
  bool alive() const { return !guarded || !context.isNull(); }
  void operator()() const {
    if (alive()) task();
  }
};

bool postToMainThread(GuardedTask task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    log(QStringLiteral("WARNING: #mqApp1 - No application object; a main-thread task was dropped"));
    return false;
  }
  QMetaObject::invokeMethod(
      app, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
  return true;
}

}  // namespace

struct TestClock::Pending {
  GuardedTask task;
};

struct TestClock::Impl {
  std::map<std::pair<double, quint64>, Pending> pending;  // in due order, ties by posting order
  TestClock* previous = nullptr;
};

void MainQueue::async(std::function<void()> task, const QObject* context) {
  postToMainThread(GuardedTask(std::move(task), context));
}

void MainQueue::after(double seconds, std::function<void()> task, const QObject* context) {
  if (!(seconds > 0)) seconds = 0;  // also NaN
  if (!isMainThread()) {
    // Timers and the test clock live on the main thread: hand the request over first.
    QPointer<const QObject> guard(context);
    const bool guarded = context != nullptr;
    postToMainThread(GuardedTask(
        [seconds, task = std::move(task), guard, guarded]() mutable {
          if (guarded && guard.isNull()) return;
          after(seconds, std::move(task), guard.data());
        },
        nullptr));
    return;
  }
  if (TestClock* clock = g_installedClock.load()) {
    clock->schedule(seconds, std::move(task), context);
    return;
  }
  if (seconds == 0) {
    async(std::move(task), context);
    return;
  }
  const auto delay = std::chrono::milliseconds(std::llround(seconds * 1000.0));
  QTimer::singleShot(delay, Qt::PreciseTimer, QCoreApplication::instance(),
                     [guarded = GuardedTask(std::move(task), context)] { guarded(); });
}

bool MainQueue::isMainThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

TestClock::TestClock() : m_impl(new Impl) {
  Q_ASSERT(MainQueue::isMainThread());
  m_impl->previous = g_installedClock.exchange(this);
}

TestClock::~TestClock() {
  g_installedClock.store(m_impl->previous);
  delete m_impl;
}

void TestClock::schedule(double seconds, std::function<void()> task, const QObject* context) {
  m_impl->pending.emplace(std::make_pair(m_now + seconds, m_sequence++),
                          Pending{GuardedTask(std::move(task), context)});
}

// Tasks handed over from other threads arrive as posted events; they may schedule more.
static void deliverPostedEvents() {
  QCoreApplication::sendPostedEvents();
}

void TestClock::advance(double seconds) {
  Q_ASSERT(MainQueue::isMainThread());
  const double target = m_now + (seconds > 0 ? seconds : 0);
  deliverPostedEvents();
  while (!m_impl->pending.empty()) {
    auto first = m_impl->pending.begin();
    if (first->first.first > target + kDueTolerance) break;
    m_now = std::max(m_now, first->first.first);
    const GuardedTask task = std::move(first->second.task);
    m_impl->pending.erase(first);
    task();
    deliverPostedEvents();
  }
  m_now = std::max(m_now, target);
}

void TestClock::runAll() {
  Q_ASSERT(MainQueue::isMainThread());
  deliverPostedEvents();
  int ran = 0;
  while (!m_impl->pending.empty()) {
    // A task that keeps rescheduling itself (a poll that never ends) would never let this return.
    if (++ran > kRunAllLimit) {
      log(QStringLiteral("WARNING: #mqClk1 - TestClock::runAll stopped: tasks keep rescheduling themselves"));
      return;
    }
    const double due = m_impl->pending.begin()->first.first;
    auto first = m_impl->pending.begin();
    m_now = std::max(m_now, due);
    const GuardedTask task = std::move(first->second.task);
    m_impl->pending.erase(first);
    task();
    deliverPostedEvents();
  }
}

int TestClock::pendingCount() const {
  int count = 0;
  for (const auto& entry : m_impl->pending)
    if (entry.second.task.alive()) ++count;
  return count;
}

}  // namespace platform
