// Originals: the loaders of the inspector's document facts and image figures, each answering its
// model on the main thread from the cache or after a read in the background.
#include "model/documents/OriginalPDFFile.h"

#include "model/inspector/InspectorProperties.h"

#include <engine/PDFImageListCreator.h>
#include <engine/PDFInfoDicExtractor.h>

#include <platform/Log.h>
#include <platform/MainQueue.h>

#include <QFile>
#include <QPointer>
#include <QStringDecoder>
#include <QThreadPool>

namespace model {

// Refreshes the cached facts from a finished read. A document that could not be opened changes
// nothing, so facts from an earlier successful read survive a failed one.
void OriginalPDFFile::storeDocumentInformation(const engine::DocumentInformation& information) {
  if (!information.opened) return;
  m_pageCount = information.pageCount;
  m_author = information.author;
  m_title = information.title;
  m_subject = information.subject;
  m_keywords = information.keywords;
  m_creator = information.creator;
  m_producer = information.producer;
  // Unlike the texts above, an annotation count that is already there wins. With 4 cached and 6
  // read, 4 stays. A document without pages sets no count here.
  if (information.pageCount >= 1 && !m_annotationCount) m_annotationCount = information.annotationCount;
}

namespace {

// What one background read hands to a loader's answer.
struct ReadDocumentInfo {
  // The defaults double as the answer for a document that cannot be opened: zero pages, zero
  // annotations and no texts.
  qint32 pageCount = 0;
  qint64 annotationCount = 0;
  std::optional<QString> author, title, subject, keywords, creator, producer;
};

// Reads the working copy on the document-information queue, stores what it found on the original
// (main thread) and always answers exactly once, also when the document cannot be read or has no
// pages (then with what could be read, or zeros), and also when the original is gone by then.
void readDocumentInfoInBackground(OriginalPDFFile* file,
                                  std::function<void(const ReadDocumentInfo&)> answer) {
  // Path and password are taken here, before the job starts, so the worker thread needs nothing
  // from the original, which may be destroyed while the read runs.
  const QString path = file->tmpFilePath();
  const QString password = file->openPassword();
  QPointer<OriginalPDFFile> self(file);
  engine::PDFInfoDicExtractor::documentInformationQueue()->start(
      [self, path, password, answer = std::move(answer)] {
        engine::DocumentInformation information = engine::readDocumentInformation(path, password);
        // Back to the main thread before self is tested or used. The original could otherwise
        // vanish between the test and the use.
        platform::MainQueue::async([self, information = std::move(information), answer] {
          ReadDocumentInfo result;
          if (information.opened) {
            // Stored before the answer is built, because the getters below must already return the
            // new values.
            if (self) self->storeDocumentInformation(information);
            result.pageCount = information.pageCount;
            const bool hasPages = information.pageCount >= 1;
            // The original's own count goes first, so the answer agrees with what the cache will
            // give next time. With 4 cached and 6 read the answer is 4; if the original is gone it
            // is 6, and for a document with zero pages and nothing cached it is 0.
            result.annotationCount = self && self->annotationCount()
                                         ? *self->annotationCount()
                                         : (hasPages ? information.annotationCount : 0);
            if (self) {
              result.author = self->author();
              result.title = self->documentTitle();
              result.subject = self->subject();
              result.keywords = self->keywords();
              result.creator = self->creator();
              result.producer = self->producer();
            } else {
              result.author = information.author;
              result.title = information.title;
              result.subject = information.subject;
              result.keywords = information.keywords;
              result.creator = information.creator;
              result.producer = information.producer;
            }
          }
          // Outside the test for an opened document, so a failed read still answers, with the
          // defaults.
          answer(result);
        });
      });
}

}  // namespace

// Tries four routes in a fixed order: the cache, waiting for the working copy, the empty answer
// for a protected document, and the background read. The protection flags may be tested only after
// the wait, since they are not known before the copy is complete.
void OriginalPDFFile::loadDocumentInfo(InspectorProperties* properties) {
  if (!properties) return;
  // The answer names the refresh that asked, so the model can drop it once it is superseded.
  const quint64 refresh = properties->currentRefresh();
  // Takes the model as a parameter instead of capturing it, so the direct call and the queued one,
  // which holds a guarded pointer, can share it.
  const auto nothing = [refresh](InspectorProperties* model) {
    model->applyDocumentInfo(0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, 0, refresh);
  };
  if (hasCachedDocumentInfo()) {
    properties->applyDocumentInfo(*m_pageCount, m_author, m_title, m_subject, m_keywords, m_creator,
                                  m_producer, *m_annotationCount, refresh);
    return;
  }
  if (!workingCopyIsSettled()) {
    // The model may be destroyed while the request waits, hence the guarded pointer. The refresh
    // number is kept beside it to tell whether the request is still wanted.
    QPointer<InspectorProperties> model(properties);
    m_afterWorkingCopy.append([model, refresh, nothing](OriginalPDFFile* file) {
      // A superseded request is dropped here already; a current one is asked again.
      if (!model || model->currentRefresh() != refresh) return;
      // With a file the whole loader runs again, now past the wait, and picks the cache, the empty
      // answer or a read. Without one the model still gets the empty answer.
      if (file)
        file->loadDocumentInfo(model);
      else
        nothing(model);
    });
    return;
  }
  if (m_isUserPasswordProtected || m_isOwnerPasswordProtected) {
    nothing(properties);
    return;
  }
  QPointer<InspectorProperties> model(properties);
  readDocumentInfoInBackground(this, [model, refresh](const ReadDocumentInfo& read) {
    if (!model) return;
    model->applyDocumentInfo(read.pageCount, read.author, read.title, read.subject, read.keywords,
                             read.creator, read.producer, read.annotationCount, refresh);
  });
}

// Follows the same routes as loadDocumentInfo(), but each outcome adds one pair of counts to the
// shared aggregation instead of filling in the model's facts. The texts of a read are not passed
// on, though the original caches them.
void OriginalPDFFile::loadDocumentInfoForMultipleFiles(std::shared_ptr<InspectorAggregation> aggregation,
                                                       InspectorProperties* properties,
                                                       const NumberFormatter& formatter) {
  if (!properties || !aggregation) return;
  if (hasCachedDocumentInfo()) {
    properties->collectPageAndAnnotationCounts(*m_pageCount, *m_annotationCount, aggregation, formatter);
    return;
  }
  if (!workingCopyIsSettled()) {
    QPointer<InspectorProperties> model(properties);
    // The aggregation is held by shared pointer and the formatter by copy, so both outlast the
    // caller's call.
    m_afterWorkingCopy.append([model, aggregation, formatter](OriginalPDFFile* file) {
      // The aggregation carries the number of the refresh it was made for, so no separate copy of
      // it is captured.
      if (!model || model->currentRefresh() != aggregation->refresh) return;
      if (file)
        file->loadDocumentInfoForMultipleFiles(aggregation, model, formatter);
      else
        model->collectPageAndAnnotationCounts(0, 0, aggregation, formatter);
    });
    return;
  }
  if (m_isUserPasswordProtected || m_isOwnerPasswordProtected) {
    // A protected file reports zeros instead of staying silent, so it still takes part in the
    // aggregation.
    properties->collectPageAndAnnotationCounts(0, 0, aggregation, formatter);
    return;
  }
  QPointer<InspectorProperties> model(properties);
  readDocumentInfoInBackground(this, [model, aggregation, formatter](const ReadDocumentInfo& read) {
    if (!model) return;
    model->collectPageAndAnnotationCounts(read.pageCount, read.annotationCount, aggregation, formatter);
  });
}

// Publishes the resolutions and the image count from the cache, or has createAndReadImageList()
// produce them. The refresh number is taken at the start and travels with the answer.
void OriginalPDFFile::loadImageResolutionInfo(InspectorProperties* properties,
                                              const NumberFormatter& formatter) {
  if (!properties) return;
  const quint64 refresh = properties->currentRefresh();
  if (hasCachedImageFigures()) {
    properties->publishImageStatistics(m_averageResoulution, m_minResolution, m_maxResolution,
                                       *m_numberOfImages, formatter, refresh);
    return;
  }
  if (!workingCopyIsSettled()) {
    QPointer<InspectorProperties> model(properties);
    m_afterWorkingCopy.append([model, formatter, refresh](OriginalPDFFile* file) {
      if (!model || model->currentRefresh() != refresh) return;
      if (file)
        file->loadImageResolutionInfo(model, formatter);
      else
        model->publishImageStatistics(std::nullopt, std::nullopt, std::nullopt, 0, formatter, refresh);
    });
    return;
  }
  if (m_isUserPasswordProtected || m_isOwnerPasswordProtected) {
    // No images counted, no resolutions.
    properties->publishImageStatistics(std::nullopt, std::nullopt, std::nullopt, 0, formatter, refresh);
    return;
  }
  QPointer<InspectorProperties> model(properties);
  // Requests that arrive while a list is being made share that run, so several refreshes in a row
  // do not each start the engine.
  createAndReadImageList([model, formatter, refresh](const ImageListFigures& figures) {
    if (!model) return;
    model->publishImageStatistics(figures.averageResolution, figures.minimumResolution,
                                  figures.maximumResolution, figures.numberOfImages, formatter, refresh);
  });
}

// Gives the handler the figures of a newly made image list, or empty figures for a protected
// document. At most one list is in the making for an original: the first request starts it and
// later ones join its waiters. Expects the main thread, where the completion also runs, as the
// waiters have no lock.
void OriginalPDFFile::createAndReadImageList(ImageListFiguresHandler handler) {
  if (!workingCopyIsSettled()) {
    // Mutable because the call moves the handler out of the closure, which therefore can serve one
    // call only.
    m_afterWorkingCopy.append([handler = std::move(handler)](OriginalPDFFile* file) mutable {
      if (file)
        file->createAndReadImageList(std::move(handler));
      else if (handler)
        handler(ImageListFigures{});
    });
    return;
  }
  // Known only once the copy is complete: a protected document is not listed.
  if (m_isUserPasswordProtected || m_isOwnerPasswordProtected) {
    if (handler) handler(ImageListFigures{});
    return;
  }
  // A list is being made as long as this pointer is set. Three requests before it is finished lead
  // to one run, and its figures go to three handlers.
  if (m_imageListWaiters) {
    m_imageListWaiters->append(std::move(handler));
    return;
  }
  auto waiters = std::make_shared<QList<ImageListFiguresHandler>>();
  waiters->append(std::move(handler));
  // The member and the completion below share one list. Handlers that join through the member are
  // seen by the completion, and they are still answered if the original, and the member with it,
  // is gone.
  m_imageListWaiters = waiters;

  const QString inputPath = tmpFilePath();
  const QString listPath = imageListFileURL().toLocalFile();
  const QString password = openPassword();
  QPointer<OriginalPDFFile> self(this);
  engine::PDFImageListCreator& tool = engine::PDFImageListCreator::shared();
  tool.listCreationQueue()->start([inputPath, listPath, password, self, waiters] {
    engine::PDFImageListCreator::shared().createImageList(
        inputPath, password,
        [self, listPath, waiters](const std::optional<engine::EngineError>&) {
          // Keeps its initial values, which mean no images, if the original is gone or the list
          // cannot be read.
          ImageListFigures figures;
          if (!self) {
            // With the original gone nothing here would read the list again, so the file is not
            // left behind.
            QFile::remove(listPath);
          } else {
            // A request from here on makes a list of its own.
            self->m_imageListWaiters.reset();
            // An unreadable list answers with no images, so the inspector's count still returns.
            self->readImageList([&figures](const QString&, std::optional<float> average,
                                           std::optional<float> minimum, std::optional<float> maximum,
                                           qint64 numberOfImages) {
              // Writing to the local figures by reference works only because readImageList() calls
              // its handler before it returns. A deferred call would write to a dead variable.
              figures.averageResolution = average;
              figures.minimumResolution = minimum;
              figures.maximumResolution = maximum;
              figures.numberOfImages = numberOfImages;
            });
          }
          // The handlers are copied out and the shared list emptied before the first call. The
          // worker's closure also holds that list and may be destroyed on its own thread; by then
          // no handler, with its captured objects, must be left in it.
          const QList<ImageListFiguresHandler> answered = *waiters;
          waiters->clear();  // the handlers end here, on the main thread
          for (const ImageListFiguresHandler& waiting : answered)
            if (waiting) waiting(figures);
        },
        listPath, engine::CompletionQueue::MainQueue);
  });
}

// Reads the list file into the cached text and figures, then calls the handler before returning
// true. If the file cannot be opened or decoded it returns false, leaves the cache as it was and
// does not call the handler.
bool OriginalPDFFile::readImageList(const ImageListHandler& handler) {
  const QString path = imageListFileURL().toLocalFile();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    platform::log(QStringLiteral("ERROR: #rwoP5GQirg - ") + file.errorString() + QStringLiteral(": ") + path);
    return false;
  }
  const QByteArray bytes = file.readAll();
  // The encoding follows a byte order mark at the start of the data: FE FF, for example, selects
  // big-endian UTF-16. Without a mark the bytes are read as UTF-8.
  const auto encoding = QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8);
  QStringDecoder decoder(encoding);
  const QString text = decoder.decode(bytes);
  // Tested before anything is stored, so a damaged list cannot replace good figures.
  if (decoder.hasError()) {
    platform::log(QStringLiteral("ERROR: #rwoP5GQirg - The image list is no text: ") + path);
    return false;
  }
  m_imageListText = text;
  const ImageListFigures figures = parseImageList(text);
  m_numberOfImages = figures.numberOfImages;
  // The count above is replaced each time, but a resolution only if the list yields one. With an
  // average of 150 cached and none in the new list, 150 stays, and the handler receives it, since
  // it is given the members and not the parsed figures.
  if (figures.averageResolution) m_averageResoulution = figures.averageResolution;
  if (figures.minimumResolution) m_minResolution = figures.minimumResolution;
  if (figures.maximumResolution) m_maxResolution = figures.maximumResolution;
  if (handler) handler(text, m_averageResoulution, m_minResolution, m_maxResolution, *m_numberOfImages);
  return true;
}

}  // namespace model
