// The end of the process: work that has not begun is dropped, a running job is reported.
#include <engine/PDFCompressor.h>
#include <engine/QueuedWork.h>

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>

namespace enginetest {
namespace {

TEST(QueuedWork, WorkNotBegunIsDroppedAndARunningJobIsReported) {
  QThreadPool* queue = engine::PDFCompressor::shared().compressionQueue();
  const int width = queue->maxThreadCount();
  queue->setMaxThreadCount(1);
  QSemaphore started, release;
  std::atomic<bool> laterRan{false};
  queue->start([&] {
    started.release();
    release.acquire();
  });
  queue->start([&] { laterRan = true; });
  started.acquire();

  EXPECT_TRUE(engine::dropQueuedWork());
  release.release();
  queue->waitForDone();
  EXPECT_FALSE(laterRan);
  EXPECT_FALSE(engine::dropQueuedWork());
  queue->setMaxThreadCount(width);
}

}  // namespace
}  // namespace enginetest
