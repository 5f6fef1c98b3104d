// One file the user added to the file list: where it came from, its attributes and password flags,
// one compressed variant per stored compression profile, and the cached facts of the inspector.
#pragma once

#include "model/documents/CompressedPDFFile.h"
#include "model/documents/PDFFile.h"
#include "model/inspector/ImageList.h"
#include "model/profiles/ProfileStoreContext.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace model {

class CompressionProfile;
class InspectorProperties;
struct InspectorAggregation;
struct NumberFormatter;

// Made by the file list on the main thread for every file it takes in and owned by it until the
// file is removed. The original owns its variants (they hold a plain pointer back to it, so there
// is no reference cycle); destroying it deletes the variants, the working copies and the image
// list. Work started for it that finishes after it is gone is dropped and its files are deleted.
class OriginalPDFFile : public PDFFile {
  Q_OBJECT
  Q_PROPERTY(QDateTime addedDate READ addedDate WRITE setAddedDate NOTIFY addedDateChanged)
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
  Q_PROPERTY(QString fullTitle READ fullTitle WRITE setFullTitle NOTIFY fullTitleChanged)
  Q_PROPERTY(model::CompressedPDFFile* selectedCompressedFile READ selectedCompressedFile WRITE
                 setSelectedCompressedFile NOTIFY selectedCompressedFileChanged)
  Q_PROPERTY(model::CompressedPDFFile* bestCompressedFile READ bestCompressedFile WRITE setBestCompressedFile
                 NOTIFY bestCompressedFileChanged)
  Q_PROPERTY(model::PDFFile::StatusImage bestCompressedFileStatusImage READ bestCompressedFileStatusImage
                 WRITE setBestCompressedFileStatusImage NOTIFY bestCompressedFileStatusImageChanged)
  Q_PROPERTY(
      QString originalFileSizeCompressedFileSizeString READ originalFileSizeCompressedFileSizeString WRITE
          setOriginalFileSizeCompressedFileSizeString NOTIFY originalFileSizeCompressedFileSizeStringChanged)
  Q_PROPERTY(bool isCompressing READ isCompressing NOTIFY isCompressingChanged)

 public:
  // Takes in the file at url (a local file), keeping context for the profile lookups. document
  // is what the intake learned when it opened the file; without it the facts are read from the
  // working copy. Reads the file's attributes and tags, names the working copy and starts copying
  // it on the shared file queue; the rest follows on the main thread when the copy is complete.
  OriginalPDFFile(const QUrl& url, ProfileStoreContext* context,
                  std::shared_ptr<const engine::DocumentFacts> document = nullptr, QObject* parent = nullptr);
  ~OriginalPDFFile() override;

  // The attributes of the source file at creation: "fileModificationDate", "fileCreationDate"
  // (dates, when known), "fileSize", "filePosixPermissions".
  QVariantMap attributesofItem() const { return m_attributesofItem; }
  bool extensionIsHidden() const { return m_extensionIsHidden; }
  bool hasFinishedCopyingFileToTempURLInBackground() const { return m_hasFinishedCopying; }
  // True when the working copy could not be made; nothing of this original compresses then.
  bool copyHasFailed() const { return m_copyHasFailed; }

  // The image-list file: a new name in the temporary folder (a UUID and "-image-list.txt") on the
  // first read. Main thread.
  QUrl imageListFileURL() const;
  void setImageListFileURL(const QUrl& url) { m_imageListFileURL = url; }

  bool hasBeenDeleted() const { return m_hasBeenDeleted; }
  void setHasBeenDeleted(bool deleted) { m_hasBeenDeleted = deleted; }
  bool isUserPasswordProtected() const { return m_isUserPasswordProtected; }
  void setIsUserPasswordProtected(bool on) { m_isUserPasswordProtected = on; }
  bool isOwnerPasswordProtected() const { return m_isOwnerPasswordProtected; }
  void setIsOwnerPasswordProtected(bool on) { m_isOwnerPasswordProtected = on; }

  QUrl url() const { return m_url; }
  QDateTime fileCreationDate() const { return m_fileCreationDate; }
  std::optional<QDateTime> fileModificationDate() const { return m_fileModificationDate; }
  QStringList fileTagValues() const { return m_fileTagValues; }
  QString userPassword() const { return m_userPassword; }
  void setUserPassword(const QString& password) { m_userPassword = password; }
  QString ownerPassword() const { return m_ownerPassword; }
  void setOwnerPassword(const QString& password) { m_ownerPassword = password; }
  // The owner password when one was given, else the user password.
  QString openPassword() const { return m_ownerPassword.isEmpty() ? m_userPassword : m_ownerPassword; }
  std::optional<QDateTime> pdfModificationDate() const { return m_pdfModificationDate; }
  std::optional<QDateTime> pdfCreationDate() const { return m_pdfCreationDate; }
  QDateTime addedDate() const { return m_addedDate; }
  void setAddedDate(const QDateTime& date);
  ProfileStoreContext* managedObjectContext() const { return m_context; }

  // The file name of url without, and with, its extension; each can be overwritten.
  QString title() const;
  void setTitle(const QString& title);
  QString fullTitle() const;
  void setFullTitle(const QString& title);

  CompressedPDFFile* selectedCompressedFile() const { return m_selectedCompressedFile; }
  // Selects a variant and, when automatic compression is on and it is waiting, starts it.
  void setSelectedCompressedFile(CompressedPDFFile* variant);
  CompressedPDFFile* bestCompressedFile() const { return m_bestCompressedFile; }
  void setBestCompressedFile(CompressedPDFFile* variant);
  // None while the setting IndicateCompressionResult is off.
  StatusImage bestCompressedFileStatusImage() const;
  void setBestCompressedFileStatusImage(StatusImage image);
  QString originalFileSizeCompressedFileSizeString() const {
    return m_originalFileSizeCompressedFileSizeString;
  }
  void setOriginalFileSizeCompressedFileSizeString(const QString& text);
  void updateOriginalFileSizeCompressedFileSizeString();
  // True while at least one variant compresses.
  bool isCompressing() const { return m_isCompressing; }
  qint64 numberOfCompressenAttemptsWithDefaultProfile() const { return m_numberOfCompressenAttempts; }
  // "Original (%@)" with the size text.
  QString originalMenuItemTitle() const;

  // One variant per stored profile, in the order of the last profile fetch.
  QList<CompressedPDFFile*> compressedFiles() const;
  CompressedPDFFile* compressedFile(const CompressionProfile* profile) const;
  // Brings the variants in line with the stored profiles of context (profiles announced for
  // deletion count as gone) and selects the default profile's variant.
  void updateCompressedFiles(ProfileStoreContext& context);
  void updateCompressedFiles();

  // The icon of an original is none until its working copy is complete. Setting it gives the same
  // icon to every variant that is not successful (those keep the thumbnail of their result).
  DocumentIcon icon() const override { return m_originalIcon; }
  void setIcon(const DocumentIcon& icon) override;
  // Formatted once, on the first read at which the size is known, and kept.
  QString fileSizeString() const override;

  // Cached facts of the inspector.
  std::optional<qint32> pageCount() const { return m_pageCount; }
  std::optional<qint64> annotationCount() const { return m_annotationCount; }
  std::optional<QString> author() const { return m_author; }
  std::optional<QString> documentTitle() const { return m_title; }
  std::optional<QString> subject() const { return m_subject; }
  std::optional<QString> keywords() const { return m_keywords; }
  std::optional<QString> creator() const { return m_creator; }
  std::optional<QString> producer() const { return m_producer; }
  std::optional<QString> imageListText() const { return m_imageListText; }
  std::optional<qint64> numberOfImages() const { return m_numberOfImages; }
  std::optional<float> minResolution() const { return m_minResolution; }
  std::optional<float> maxResolution() const { return m_maxResolution; }
  std::optional<float> averageResoulution() const { return m_averageResoulution; }  // sic
  bool hasCachedDocumentInfo() const { return m_pageCount && m_annotationCount; }
  bool hasCachedImageFigures() const { return m_imageListText && m_numberOfImages; }

  // The inspector's loaders: each answers exactly once on the main thread through the handler
  // of the model it names (at once from the cache or for a protected file, else after a read in
  // the background), also when the document cannot be read. A request made while the working
  // copy is still being made waits for it, so nothing reads a file that is half written; when
  // the original goes away first, the request is answered as for a file that cannot be read.
  // Each answer names the model's refresh that asked; a request of a superseded refresh that
  // still waits for the working copy is dropped instead.
  void loadDocumentInfo(InspectorProperties* properties);
  void loadDocumentInfoForMultipleFiles(std::shared_ptr<InspectorAggregation> aggregation,
                                        InspectorProperties* properties, const NumberFormatter& formatter);
  void loadImageResolutionInfo(InspectorProperties* properties, const NumberFormatter& formatter);
  // Starts making the image list on the image-list tool's queue and reads it when it is written;
  // then calls handler once (with no images for a protected file or a list that cannot be read).
  // Requests that come while a list is being made are answered by that list, so two jobs never
  // write one list file. Used by the inspector for several files.
  void createAndReadImageList(std::function<void(const ImageListFigures& figures)> handler);

  using ImageListHandler =
      std::function<void(const QString& text, std::optional<float> average, std::optional<float> minimum,
                         std::optional<float> maximum, qint64 numberOfImages)>;
  // Reads the file at imageListFileURL, caches its text and figures and hands them to handler.
  // A file that cannot be read is logged and false is returned; handler is not called then.
  bool readImageList(const ImageListHandler& handler);
  // Keeps the page count and entries of a background read (and the annotation count of a
  // document with pages, unless one is kept already). Main thread.
  void storeDocumentInformation(const engine::DocumentInformation& information);

 Q_SIGNALS:
  void addedDateChanged();
  void titleChanged();
  void fullTitleChanged();
  void selectedCompressedFileChanged();
  void bestCompressedFileChanged();
  void bestCompressedFileStatusImageChanged();
  void originalFileSizeCompressedFileSizeStringChanged();
  void isCompressingChanged();
  // The working copy is complete (or could not be made) and the variants are in place.
  void workingCopyFinished();

 protected:
  QString documentPassword() const override { return openPassword(); }

 private:
  friend class CompressedPDFFile;

  // Work that needs the finished (or failed) working copy; file is null when the original went
  // away before, so the step can still answer its caller.
  using WorkingCopyStep = std::function<void(OriginalPDFFile* file)>;
  using ImageListFiguresHandler = std::function<void(const ImageListFigures& figures)>;

  void workingCopyDidFinish(std::shared_ptr<const engine::DocumentFacts> document, const QString& error);
  bool workingCopyIsSettled() const { return m_hasFinishedCopying || m_copyHasFailed; }
  // Variants made before the copy told of a password: none of them may compress.
  void protectVariantsMadeEarly();
  void selectedCompressedFileDidChange();
  // Every variant of this original: the stored ones and a selected one that is not stored.
  QList<CompressedPDFFile*> allVariants() const;
  void setIsCompressing(bool compressing);
  void countFailedAttempt() { ++m_numberOfCompressenAttempts; }
  // Lets go of variants that are no longer stored, selected or best.
  void releaseVariants(const QList<CompressedPDFFile*>& variants);
  void chooseBestAfterRemoval();

  QVariantMap m_attributesofItem;
  bool m_extensionIsHidden = false;
  bool m_hasFinishedCopying = false;
  bool m_copyHasFailed = false;
  bool m_updateAfterDeletionPending = false;
  mutable std::optional<QUrl> m_imageListFileURL;
  std::optional<qint32> m_pageCount;
  std::optional<QString> m_author, m_title, m_subject, m_keywords, m_creator, m_producer;
  std::optional<float> m_minResolution, m_maxResolution, m_averageResoulution;
  std::optional<qint64> m_numberOfImages;
  std::optional<QString> m_imageListText;
  bool m_hasBeenDeleted = false;
  bool m_isUserPasswordProtected = false;
  bool m_isOwnerPasswordProtected = false;
  QUrl m_url;
  QDateTime m_fileCreationDate;
  std::optional<QDateTime> m_fileModificationDate;
  QStringList m_fileTagValues;
  QString m_userPassword;
  QString m_ownerPassword;
  std::optional<QDateTime> m_pdfModificationDate;
  std::optional<QDateTime> m_pdfCreationDate;
  QDateTime m_addedDate;
  mutable QString m_fileSizeString;
  DocumentIcon m_originalIcon;
  std::optional<qint64> m_annotationCount;
  QPointer<ProfileStoreContext> m_context;
  mutable std::optional<QString> m_titleText;
  mutable std::optional<QString> m_fullTitleText;
  QPointer<CompressedPDFFile> m_selectedCompressedFile;
  bool m_isCompressing = false;
  qint64 m_numberOfCompressenAttempts = 0;
  QPointer<CompressedPDFFile> m_bestCompressedFile;
  StatusImage m_bestCompressedFileStatusImage = StatusImage::none;
  QString m_originalFileSizeCompressedFileSizeString = QStringLiteral("-");
  struct Entry {
    const CompressionProfile* profile;  // identity only; never dereferenced
    CompressedPDFFile* variant;
  };
  QList<Entry> m_compressedFiles;
  QList<WorkingCopyStep> m_afterWorkingCopy;
  // The requests the image list being made will answer; none while no list is being made.
  std::shared_ptr<QList<ImageListFiguresHandler>> m_imageListWaiters;
};

}  // namespace model
