// The common base of every document object: one working copy in the private temporary folder,
// its size and size text, the cached document facts and the icon.
#pragma once

#include "model/documents/DocumentIcon.h"

#include <engine/DocumentFacts.h>

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QThreadPool;

namespace model {

// A document object lives on the main thread: it is made, changed and read there, and its
// change signals are emitted there. Background steps receive copies of paths and report back to
// the main thread; they never touch the object. Destroying it deletes its working copy.
class PDFFile : public QObject {
  Q_OBJECT
  Q_PROPERTY(model::DocumentIcon icon READ icon WRITE setIcon NOTIFY iconChanged)
  Q_PROPERTY(qint64 fileSize READ fileSize NOTIFY fileSizeChanged)
  Q_PROPERTY(QString fileSizeString READ fileSizeString NOTIFY fileSizeStringChanged)

 public:
  // The status marks a file shows beside its name (the platform's named status images).
  enum class StatusImage {
    none,
    NSStatusPartiallyAvailable,  // compressed by less than 10 %, or not at all
    NSStatusAvailable,
  };
  Q_ENUM(StatusImage)

  ~PDFFile() override;

  // The shared file queue: as many concurrent operations as the machine has processors. It runs
  // the working copies, the thumbnails and the other file work of the application.
  static QThreadPool* sharedFileOperationQueue();
  static DocumentIcon genericPDFIcon() { return DocumentIcon::genericPDFIcon(); }

  // Empties the cached document and deletes the working copy, ignoring errors.
  virtual void removeTemporaryFile();

  // The working copy: on the first read a new name in the temporary folder (a UUID and ".pdf"),
  // kept until resetTmpFileURL(). Main thread only, so a background step always receives a name
  // that was made before it started.
  virtual QUrl tmpFileURL() const;
  QString tmpFilePath() const { return tmpFileURL().toLocalFile(); }
  virtual void setTmpFileURL(const QUrl& url);
  // Forgets the name, so that the next read makes a new one.
  void resetTmpFileURL();
  bool hasTmpFileURL() const { return m_tmpFileURL.has_value(); }

  // Starts making the icon: the generic icon at once when there is none, then a thumbnail of the
  // working copy's first page, rendered on the shared file queue. No thumbnail leaves no icon.
  virtual void loadIcon();
  virtual DocumentIcon icon() const { return m_icon; }
  virtual void setIcon(const DocumentIcon& icon);

  // Bytes of the working copy, read once and cached; 0 (and not remembered) while it does not exist.
  virtual qint64 fileSize() const;
  // The file-style byte count of fileSize, or "reading file…" while it is 0.
  virtual QString fileSizeString() const;

  // The facts read from the working copy (or handed over at intake); none until then.
  std::shared_ptr<const engine::DocumentFacts> cachedDocument() const { return m_document; }
  void setCachedDocument(std::shared_ptr<const engine::DocumentFacts> document) {
    m_document = std::move(document);
  }

  // Drops the cached size between announcements of fileSize, so the next read measures again.
  void dropCachedFileSize();

 Q_SIGNALS:
  void iconChanged();
  void fileSizeChanged();
  void fileSizeStringChanged();

 protected:
  explicit PDFFile(QObject* parent = nullptr);

  // The password the thumbnail renderer opens the working copy with.
  virtual QString documentPassword() const { return QString(); }
  // Stores the icon and announces it, without what subclasses add to setIcon().
  void storeIcon(const DocumentIcon& icon);
  // "reading file…"
  static QString readingFileText();

 private:
  std::shared_ptr<const engine::DocumentFacts> m_document;
  mutable std::optional<QUrl> m_tmpFileURL;
  DocumentIcon m_icon = DocumentIcon::genericPDFIcon();
  mutable std::optional<qint64> m_fileSize;
  // Thumbnails that finish out of order: only the one of the latest request is applied.
  quint64 m_iconRequest = 0;
};

}  // namespace model
