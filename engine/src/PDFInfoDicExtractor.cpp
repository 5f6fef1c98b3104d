// The process's document-information queue.
#include "engine/PDFInfoDicExtractor.h"

#include <QThreadPool>

namespace engine {

QThreadPool* PDFInfoDicExtractor::documentInformationQueue() {
  // Made on first use and kept to the end of the process; QThreadPool starts at the ideal width.
  static QThreadPool* const queue = new QThreadPool;
  return queue;
}

}  // namespace engine
