/*
 * Loads PDF documents on the shared file operation queue and answers on the main thread, the only
 * one that touches the two tables. A path sits in m_waiting while its load runs and moves to
 * m_documents when that succeeds; requests made meanwhile join the waiting list and share the one
 * result. A failed load is not remembered, so the next request for the path tries again.
 */
#include "stages/PreviewDocumentCache.h"

#include <model/documents/PDFFile.h>

#include <platform/MainQueue.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace stages {

namespace {

// An empty string means success, and request() tests for just that, so every real error has to
// return a text.
QString describe(QPdfDocument::Error error) {
  switch (error) {
    case QPdfDocument::Error::None:
      return QString();
    case QPdfDocument::Error::FileNotFound:
      return QCoreApplication::translate("PreviewDocumentCache", "The file could not be found.");
    case QPdfDocument::Error::InvalidFileFormat:
      return QCoreApplication::translate("PreviewDocumentCache", "The file is not a readable PDF document.");
    case QPdfDocument::Error::IncorrectPassword:
      return QCoreApplication::translate("PreviewDocumentCache", "The document needs a password.");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
      return QCoreApplication::translate("PreviewDocumentCache",
                                         "The document is protected in a way that cannot be read.");
    default:
      return QCoreApplication::translate("PreviewDocumentCache", "The document could not be opened.");
  }
}

}  // namespace

PreviewDocumentCache::PreviewDocumentCache(QObject* parent) : QObject(parent) {}

PreviewDocumentCache::~PreviewDocumentCache() = default;

QPdfDocument* PreviewDocumentCache::document(const QString& path) const {
  return m_documents.value(path);
}

void PreviewDocumentCache::request(const QString& path, const QString& password, Answer answer) {
  if (QPdfDocument* open = m_documents.value(path)) {
    answer(open, QString());
    return;
  }
  // Must be read before the next line, whose operator[] creates the entry. A request that joins a
  // running load adds only its answer; the load keeps the first one's password.
  const bool started = m_waiting.contains(path);
  m_waiting[path].append(std::move(answer));
  if (started) return;
  QThread* mainThread = QCoreApplication::instance()->thread();
  QPointer<PreviewDocumentCache> self(this);
  model::PDFFile::sharedFileOperationQueue()->start([path, password, mainThread, self] {
    // Made and opened here, then handed to the main thread, which owns it from then on.
    auto* document = new QPdfDocument;
    document->setPassword(password);
    const QPdfDocument::Error error = document->load(path);
    const QString message = describe(error);
    if (!message.isEmpty()) document->close();
    // Only the thread an object lives in may move it away, so this happens here on the worker,
    // before the main thread gets the document.
    document->moveToThread(mainThread);
    platform::MainQueue::async([path, document, message, self] {
      if (!self) {
        delete document;
        return;
      }
      self->opened(path, message.isEmpty() ? document : nullptr, message);
      if (!message.isEmpty()) delete document;
    });
  });
}

void PreviewDocumentCache::opened(const QString& path, QPdfDocument* document, const QString& error) {
  if (document) {
    document->setParent(this);
    m_documents.insert(path, document);
  }
  // The list is taken out before the answers run, so an answer may call request() for the same
  // path without changing the list being walked.
  const QList<Answer> answers = m_waiting.take(path);
  for (const Answer& answer : answers) answer(document, error);
}

void PreviewDocumentCache::keepOnly(const QStringList& paths) {
  for (auto it = m_documents.begin(); it != m_documents.end();) {
    if (paths.contains(it.key())) {
      ++it;
      continue;
    }
    // Views showing it are given another document first, so none is left with a closed one.
    it.value()->deleteLater();
    // The entry goes at once, though the document itself lives until the event loop deletes it;
    // document() no longer returns it.
    it = m_documents.erase(it);
  }
}

}  // namespace stages
