// Running work on the main thread, at once or after a fixed delay, behind one scheduler so that
// tests can run delayed steps on a fake clock instead of sleeping.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace platform {

class MainQueue {
 public:
  // Runs task on the main thread after the current event; from any thread. When context is
  // given and is destroyed first, the task does not run.
  static void async(std::function<void()> task, const QObject* context = nullptr);

  // Runs task on the main thread `seconds` later (0 = after the current event); from any thread.
  // The delay is measured on the scheduler's clock: real time, or the test clock when installed
  // (then also a delay of 0 waits for TestClock::advance). A call from another thread counts the
  // delay from when the main thread takes the request over.
  static void after(double seconds, std::function<void()> task, const QObject* context = nullptr);

  // True on the thread of the QCoreApplication.
  static bool isMainThread();
};

// A fake clock for tests: while installed, MainQueue::after() delays wait for advance() instead
// of real time. Main thread only. Tasks posted with a delay are kept in due order; advance()
// runs every task that falls due (after first delivering tasks posted from other threads).
class TestClock {
 public:
  TestClock();   // installs itself (a clock made while another is installed hides it until destroyed)
  ~TestClock();  // uninstalls; pending tasks are dropped
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;

  void advance(double seconds);
  // Runs pending tasks until none is left, moving the clock as far as needed (stops with a log
  // line after 100000 tasks, so a task that reschedules itself for ever cannot hang a test).
  void runAll();
  double now() const { return m_now; }
  int pendingCount() const;  // tasks whose context still lives

 private:
  friend class MainQueue;
  struct Pending;
  void schedule(double seconds, std::function<void()> task, const QObject* context);

  double m_now = 0.0;
  quint64 m_sequence = 0;
  struct Impl;
  Impl* m_impl;
};

}  // namespace platform
