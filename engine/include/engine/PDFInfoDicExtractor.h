// The home of the document-information queue, on which the inspector reads page counts,
// annotation counts and information-dictionary entries.
#pragma once

class QThreadPool;

namespace engine {

// Never instantiated: it only holds the queue. (An instance would unbalance the library's
// initialisation count, so none can be made.)
class PDFInfoDicExtractor {
 public:
  PDFInfoDicExtractor() = delete;

  // One queue for the whole process, of the platform's default width, made on first use and kept.
  static QThreadPool* documentInformationQueue();
};

}  // namespace engine
