// The library's one way of working in parallel.
#include "common/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace pdfopt {
namespace {

// The cases include no work at all, more threads than indexes, and a thread count of 0, which the
// last check treats as one thread.
TEST(WorkerPool, RunAllRunsEachIndexOnceOnAtMostTheThreadsAskedFor) {
  struct Case {
    size_t count;
    int threads;
  } cases[] = {{0, 4}, {1, 4}, {5, 1}, {5, 3}, {1000, 8}, {3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " on " + std::to_string(c.threads));
    std::vector<std::atomic<int>> runs(c.count);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    WorkerPool::runAll(c.count, c.threads, [&](size_t i) {
      ++runs[i];
      // The counters are atomic, but the set is not and needs the lock.
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
    });
    for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(runs[i], 1) << i;
    EXPECT_LE(threads.size(), static_cast<size_t>(std::max(1, c.threads)));
  }
}

TEST(WorkerPool, QueuedTasksFinishBeforeThePoolGoes) {
  std::atomic<int> done{0};
  {
    // The inner scope destroys the pool before done is read. Its destructor has to run all 50
    // queued tasks first, not drop them.
    WorkerPool pool(3);
    for (int i = 0; i < 50; ++i) pool.submit([&] { ++done; });
  }
  EXPECT_EQ(done, 50);
}

}  // namespace
}  // namespace pdfopt
