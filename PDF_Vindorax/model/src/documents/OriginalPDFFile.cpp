// Originals: intake, the working copy, titles, the icon and the size text.
#include "model/documents/OriginalPDFFile.h"

#include "model/documents/CompressedPDFFile.h"
#include "model/profiles/CompressionProfile.h"

#include <platform/AppPaths.h>
#include <platform/FileOperations.h>
#include <platform/Formatters.h>
#include <platform/Log.h>
#include <platform/MainQueue.h>
#include <platform/NotificationCenter.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

namespace model {

OriginalPDFFile::OriginalPDFFile(const QUrl& url, ProfileStoreContext* context,
                                 std::shared_ptr<const engine::DocumentFacts> document, QObject* parent)
    : PDFFile(parent), m_url(url), m_addedDate(QDateTime::currentDateTime()), m_context(context) {
  const QString source = url.toLocalFile();
  const QFileInfo info(source);
  if (info.exists()) {
    m_attributesofItem.insert(QStringLiteral("fileSize"), info.size());
    m_attributesofItem.insert(QStringLiteral("filePosixPermissions"), static_cast<int>(info.permissions()));
    m_attributesofItem.insert(QStringLiteral("fileModificationDate"), info.lastModified());
    m_fileModificationDate = info.lastModified();
  }
  if (const auto created = platform::creationDate(source)) {
    m_attributesofItem.insert(QStringLiteral("fileCreationDate"), *created);
    m_fileCreationDate = *created;
  }
  // The platform has no hidden-extension attribute: it reads false.
  m_extensionIsHidden = false;
  QStringList tags;
  if (platform::readTags(source, &tags)) m_fileTagValues = tags;

  setCachedDocument(document);

  platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(CompressionProfileWillBeDeletedNotification), this, [this](QObject*) {
        if (m_compressedFiles.isEmpty() && !m_selectedCompressedFile) return;
        updateCompressedFiles();
        // Once the deletion has happened, a store that became empty gets its fallback default.
        if (m_updateAfterDeletionPending) return;
        m_updateAfterDeletionPending = true;
        platform::MainQueue::async(
            [this] {
              m_updateAfterDeletionPending = false;
              updateCompressedFiles();
            },
            this);
      });

  // The working copy's name is made here, on the main thread, before the copy starts.
  const QString destination = tmpFilePath();
  const bool readFacts = !document;
  QPointer<OriginalPDFFile> self(this);
  sharedFileOperationQueue()->start([self, source, destination, readFacts] {
    const platform::Result<> copied =
        destination.isEmpty() ? platform::Result<>::failure(QStringLiteral("No temporary folder."))
                              : platform::copyKeepingDates(source, destination);
    std::shared_ptr<const engine::DocumentFacts> facts;
    if (copied && readFacts) facts = engine::readDocumentFacts(destination);
    platform::MainQueue::async([self, destination, facts, copied] {
      if (!self) {
        QFile::remove(destination);
        return;
      }
      self->workingCopyDidFinish(facts, copied ? QString() : copied.error);
    });
  });
}

OriginalPDFFile::~OriginalPDFFile() {
  platform::NotificationCenter::defaultCenter().removeObservers(this);
  // The variants go first, while this object is still whole; each deletes its working files.
  const QList<CompressedPDFFile*> variants = findChildren<CompressedPDFFile*>(Qt::FindDirectChildrenOnly);
  m_compressedFiles.clear();
  for (CompressedPDFFile* variant : variants) {
    // A compression that will never be judged no longer counts.
    if (variant->isCompressing() && compressionsSinceLastNotification() > 0)
      setCompressionsSinceLastNotification(compressionsSinceLastNotification() - 1);
    delete variant;
  }
  if (m_imageListFileURL) QFile::remove(m_imageListFileURL->toLocalFile());
  // Requests that waited for the working copy are answered as for a file that cannot be read,
  // after this object is gone.
  QList<WorkingCopyStep> steps;
  steps.swap(m_afterWorkingCopy);
  for (WorkingCopyStep& step : steps) platform::MainQueue::async([step = std::move(step)] { step(nullptr); });
}

void OriginalPDFFile::workingCopyDidFinish(std::shared_ptr<const engine::DocumentFacts> facts,
                                           const QString& error) {
  if (!error.isEmpty()) {
    m_copyHasFailed = true;
    platform::log(QStringLiteral("ERROR: #wc7Copy - The working copy of ") + m_url.toLocalFile() +
                  QStringLiteral(" could not be made: ") + error);
    for (CompressedPDFFile* variant : allVariants())
      if (variant->state() == CompressionState::compressing)
        variant->failWithoutCompressing(QStringLiteral("The working copy could not be made."));
  } else {
    m_hasFinishedCopying = true;
    const std::shared_ptr<const engine::DocumentFacts> document = facts ? facts : cachedDocument();
    if (document) {
      m_pdfCreationDate = document->creationDate;
      m_pdfModificationDate = document->modificationDate;
      if (!document->allowsCopying || !document->allowsPrinting || !document->allowsCommenting)
        m_isOwnerPasswordProtected = true;
      if (document->isLocked) m_isUserPasswordProtected = true;
    }
    protectVariantsMadeEarly();
    setCachedDocument(nullptr);
    loadIcon();
    dropCachedFileSize();
    updateCompressedFiles();
  }
  QList<WorkingCopyStep> steps;
  steps.swap(m_afterWorkingCopy);
  for (const WorkingCopyStep& step : steps) step(this);
  Q_EMIT workingCopyFinished();
}

void OriginalPDFFile::protectVariantsMadeEarly() {
  if (!m_isUserPasswordProtected && !m_isOwnerPasswordProtected) return;
  // Variants exist this early only when the profiles changed during intake; a selected one may be
  // waiting for the copy to start compressing.
  for (CompressedPDFFile* variant : allVariants()) {
    variant->stop();
    if (variant->state() == CompressionState::waitingForCompressionToBegin)
      variant->setState(CompressionState::passwordProtected);
  }
}

QUrl OriginalPDFFile::imageListFileURL() const {
  if (!m_imageListFileURL) {
    Q_ASSERT(platform::MainQueue::isMainThread());
    m_imageListFileURL =
        QUrl::fromLocalFile(platform::AppPaths::newTemporaryPath(QStringLiteral("-image-list.txt")));
  }
  return *m_imageListFileURL;
}

void OriginalPDFFile::setAddedDate(const QDateTime& date) {
  if (m_addedDate == date) return;
  m_addedDate = date;
  Q_EMIT addedDateChanged();
}

QString OriginalPDFFile::title() const {
  if (!m_titleText) m_titleText = QFileInfo(m_url.toLocalFile()).completeBaseName();
  return *m_titleText;
}

void OriginalPDFFile::setTitle(const QString& title) {
  m_titleText = title;
  Q_EMIT titleChanged();
}

QString OriginalPDFFile::fullTitle() const {
  if (!m_fullTitleText) m_fullTitleText = QFileInfo(m_url.toLocalFile()).fileName();
  return *m_fullTitleText;
}

void OriginalPDFFile::setFullTitle(const QString& title) {
  m_fullTitleText = title;
  Q_EMIT fullTitleChanged();
}

QString OriginalPDFFile::originalMenuItemTitle() const {
  //: Menu Item in the compare mode if the user selects the original file. Original (123 MB)
  return QCoreApplication::translate("OriginalPDFFile", "Original (%1)").arg(fileSizeString());
}

void OriginalPDFFile::setIcon(const DocumentIcon& icon) {
  m_originalIcon = icon;
  Q_EMIT iconChanged();
  for (CompressedPDFFile* variant : allVariants())
    if (variant->state() != CompressionState::successful) variant->setIcon(icon);
}

QString OriginalPDFFile::fileSizeString() const {
  if (!m_fileSizeString.isEmpty()) return m_fileSizeString;
  const qint64 size = fileSize();
  if (size == 0) return readingFileText();
  m_fileSizeString = platform::byteCountString(size);
  return m_fileSizeString;
}

}  // namespace model
