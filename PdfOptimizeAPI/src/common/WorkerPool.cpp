// Fixed-size thread pool.
#include "common/WorkerPool.h"

#include <algorithm>
#include <atomic>

namespace pdfopt {

WorkerPool::WorkerPool(int threads) {
  threads = std::max(1, threads);
  m_threads.reserve(threads);
  for (int i = 0; i < threads; ++i) m_threads.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
  {
    // The flag changes under the lock so that a worker between testing its wait condition and
    // falling asleep cannot miss the wake-up, which would leave join() waiting forever.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  for (auto& t : m_threads) t.join();
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.push_back(std::move(task));
  }
  m_wake.notify_one();
}

int WorkerPool::defaultThreadCount() {
  unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency() may return 0 when the count is unknown, which the lower bound turns
  // into 1.
  return std::max(1, static_cast<int>(n / 2));
}

void WorkerPool::runAll(size_t count, int threads, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  auto loop = [&] {
    for (size_t i = next++; i < count; i = next++) work(i);
  };
  // The caller takes one share itself: 3 items with 8 threads give 2 helpers. With no items
  // nothing is subtracted, as 0 - 1 would wrap.
  const size_t helpers = std::min(count, static_cast<size_t>(std::max(1, threads))) - (count > 0 ? 1 : 0);
  if (helpers == 0) {
    loop();
    return;
  }
  WorkerPool pool(static_cast<int>(helpers));
  for (size_t i = 0; i < helpers; ++i) pool.submit(loop);
  loop();
  // Leaving, the pool waits for its helpers before `next` and `loop` go.
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
      if (m_tasks.empty()) return;  // stopping, and the queue is drained
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    // Runs outside the lock, so other workers can fetch tasks meanwhile.
    task();
  }
}

}  // namespace pdfopt
