// A fixed set of threads running tasks from one queue: the one way the library works in
// parallel (the image pipeline's encoders, the recompression of streams, the reading of content,
// the checks of stored data).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pdfopt {

// Owned by one job thread. Tasks must not touch qpdf objects: they get plain buffers and hand
// plain results back. The destructor waits for queued tasks to finish.
class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task);
  int threadCount() const { return static_cast<int>(m_threads.size()); }

  // Half the processors, at least one: the engine already runs several jobs side by side.
  static int defaultThreadCount();

  // Runs work(0) ... work(count - 1) on the calling thread and up to threads - 1 workers, each
  // index once, and returns when all are done.
  static void runAll(size_t count, int threads, const std::function<void(size_t)>& work);

 private:
  void run();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_tasks;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

}  // namespace pdfopt
