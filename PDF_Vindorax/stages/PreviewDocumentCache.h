// The documents the comparison stage shows, opened from the files' working copies off the main
// thread (a large or damaged file can take long to open) and kept while a side shows them.
#pragma once

#include <QHash>
#include <QObject>
#include <QPdfDocument>
#include <QPointer>
#include <QString>

#include <functional>

namespace stages {

class PreviewDocumentCache : public QObject {
  Q_OBJECT
 public:
  // The document, or none and why it could not be opened.
  using Answer = std::function<void(QPdfDocument* document, const QString& error)>;

  explicit PreviewDocumentCache(QObject* parent = nullptr);
  ~PreviewDocumentCache() override;

  // The document of the file at path, opened with password: at once when it is open already,
  // else on the main thread once it has been opened. Each request is answered once, unless the
  // cache goes first. Main thread.
  void request(const QString& path, const QString& password, Answer answer);
  // The document of path when it is open already.
  QPdfDocument* document(const QString& path) const;
  // Closes every document whose path is not kept (a document being opened stays until it is).
  // The views must show other documents by then.
  void keepOnly(const QStringList& paths);
  bool isLoading() const { return !m_waiting.isEmpty(); }

 private:
  void opened(const QString& path, QPdfDocument* document, const QString& error);

  QHash<QString, QPdfDocument*> m_documents;
  QHash<QString, QList<Answer>> m_waiting;
};

}  // namespace stages
