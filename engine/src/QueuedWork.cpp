/*
 * Drops the jobs waiting in three engine pools and reports whether one of the pools is still busy.
 */
#include "engine/QueuedWork.h"

#include "engine/PDFCompressor.h"
#include "engine/PDFImageExtractor.h"
#include "engine/PDFImageListCreator.h"

#include <QThreadPool>

namespace engine {

bool dropQueuedWork() {
  bool running = false;
  for (QThreadPool* queue :
       {PDFCompressor::shared().compressionQueue(), PDFImageListCreator::shared().listCreationQueue(),
        PDFImageExtractor::shared().extractionQueue()}) {
    // clear leaves started jobs alone, so activeThreadCount is asked afterwards.
    queue->clear();
    running = running || queue->activeThreadCount() > 0;
  }
  return running;
}

}  // namespace engine
