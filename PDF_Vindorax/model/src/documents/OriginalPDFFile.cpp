// Originals: intake, working copy, variants per profile, selection, size texts and the loaders of
// the inspector's document facts.
#include "model/documents/OriginalPDFFile.h"

#include "model/documents/CompressedPDFFile.h"
#include "model/inspector/InspectorProperties.h"
#include "model/profiles/CompressionProfile.h"
#include "model/profiles/ProfileStore.h"
#include "model/profiles/ProfileStoreContext.h"
#include "model/settings/Settings.h"

#include <engine/PDFImageListCreator.h>
#include <engine/PDFInfoDicExtractor.h>

#include <platform/AppPaths.h>
#include <platform/FileOperations.h>
#include <platform/Formatters.h>
#include <platform/Log.h>
#include <platform/MainQueue.h>
#include <platform/NotificationCenter.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThreadPool>

#include <algorithm>

namespace model {

namespace {

// Profiles announced by "CompressionProfileWillBeDeletedNotification" count as gone from the
// announcement until their deletion has happened (the context then no longer fetches them), so
// no variant is made for, selected with or left pointing at a profile that is being deleted.
// Installed before main(), so it hears the announcement before any other observer.
class ProfileDeletionWatch {
 public:
  ProfileDeletionWatch() {
    platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(CompressionProfileWillBeDeletedNotification), nullptr, [this](QObject* object) {
          auto* profile = qobject_cast<CompressionProfile*>(object);
          if (!profile) return;
          m_beingDeleted.append(QPointer<CompressionProfile>(profile));
          // The deletion follows in the same run of the main thread; afterwards the context
          // itself leaves the profile out (and brings it back on a rollback).
          platform::MainQueue::async(
              [this, guard = QPointer<CompressionProfile>(profile)] { forget(guard.data()); });
        });
  }

  bool isBeingDeleted(const CompressionProfile* profile) const {
    return std::any_of(m_beingDeleted.begin(), m_beingDeleted.end(),
                       [profile](const QPointer<CompressionProfile>& p) { return p.data() == profile; });
  }

 private:
  void forget(const CompressionProfile* profile) {
    m_beingDeleted.removeIf(
        [profile](const QPointer<CompressionProfile>& p) { return p.isNull() || p.data() == profile; });
  }
  QList<QPointer<CompressionProfile>> m_beingDeleted;
};

ProfileDeletionWatch& profileDeletionWatch() {
  // Never destroyed: the notification centre outlives static destruction and keeps its observer.
  static ProfileDeletionWatch* watch = new ProfileDeletionWatch;
  return *watch;
}

// Made before main() runs, so that the watch is the first observer of the announcement.
const bool g_profileDeletionWatchInstalled = (profileDeletionWatch(), true);

QString arrow() {
  return QStringLiteral(" \u2192 ");
}

}  // namespace

OriginalPDFFile::OriginalPDFFile(const QUrl& url, ProfileStoreContext* context,
                                 std::shared_ptr<const engine::DocumentFacts> document, QObject* parent)
    : PDFFile(parent), m_url(url), m_addedDate(QDateTime::currentDateTime()), m_context(context) {
  Q_UNUSED(g_profileDeletionWatchInstalled);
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

QList<CompressedPDFFile*> OriginalPDFFile::compressedFiles() const {
  QList<CompressedPDFFile*> variants;
  variants.reserve(m_compressedFiles.size());
  for (const Entry& entry : m_compressedFiles) variants.append(entry.variant);
  return variants;
}

CompressedPDFFile* OriginalPDFFile::compressedFile(const CompressionProfile* profile) const {
  for (const Entry& entry : m_compressedFiles)
    if (entry.profile == profile) return entry.variant;
  return nullptr;
}

QList<CompressedPDFFile*> OriginalPDFFile::allVariants() const {
  QList<CompressedPDFFile*> variants = compressedFiles();
  if (m_selectedCompressedFile && !variants.contains(m_selectedCompressedFile.data()))
    variants.append(m_selectedCompressedFile.data());
  return variants;
}

void OriginalPDFFile::updateCompressedFiles() {
  if (!m_context) {
    platform::log(
        QStringLiteral("ERROR: #<sdfseg§§; Couldn't fetch CompressionProfile. The profile store is gone."));
    return;
  }
  updateCompressedFiles(*m_context);
}

void OriginalPDFFile::updateCompressedFiles(ProfileStoreContext& context) {
  const QList<CompressionProfile*> stored = context.fetchProfiles();
  QList<CompressionProfile*> profiles;
  for (CompressionProfile* profile : stored)
    if (!profileDeletionWatch().isBeingDeleted(profile)) profiles.append(profile);

  QList<Entry> kept;
  for (CompressionProfile* profile : profiles) {
    CompressedPDFFile* variant = compressedFile(profile);
    if (variant) {
      if (variant->compressionProfile() != profile) variant->setCompressionProfile(profile);
    } else {
      variant = new CompressedPDFFile(profile, this);
    }
    kept.append(Entry{profile, variant});
  }
  QList<CompressedPDFFile*> dropped;
  for (const Entry& entry : m_compressedFiles) {
    const bool stays =
        std::any_of(kept.begin(), kept.end(), [&](const Entry& e) { return e.variant == entry.variant; });
    if (!stays) dropped.append(entry.variant);
  }
  m_compressedFiles = kept;
  for (CompressedPDFFile* variant : dropped) variant->detachFromOriginal();

  CompressionProfile* defaultOne = nullptr;
  if (!profiles.isEmpty())
    defaultOne = profiles.first();  // the fetch is sorted by rank: the default profile comes first
  else if (stored.isEmpty())
    defaultOne = defaultProfile(context);

  CompressedPDFFile* previous = m_selectedCompressedFile.data();
  if (defaultOne) {
    CompressedPDFFile* variant = compressedFile(defaultOne);
    if (!variant) {
      // The default profile has just been made for an empty store: its variant is selected
      // without being stored. One made earlier for the same profile is used again.
      variant = previous && previous->compressionProfile() == defaultOne && !dropped.contains(previous)
                    ? previous
                    : new CompressedPDFFile(defaultOne, this);
    }
    if (variant != previous) setSelectedCompressedFile(variant);
  } else if (previous && (dropped.contains(previous) || !compressedFiles().contains(previous))) {
    // Every stored profile is being deleted: nothing is left to select until the store changes.
    setSelectedCompressedFile(nullptr);
  }

  if (m_bestCompressedFile && !allVariants().contains(m_bestCompressedFile.data())) chooseBestAfterRemoval();
  releaseVariants(dropped);
  if (!dropped.isEmpty()) updateOriginalFileSizeCompressedFileSizeString();
}

void OriginalPDFFile::releaseVariants(const QList<CompressedPDFFile*>& variants) {
  for (CompressedPDFFile* variant : variants) {
    if (!variant || variant == m_selectedCompressedFile || variant == m_bestCompressedFile) continue;
    if (compressedFiles().contains(variant)) continue;
    variant->detachFromOriginal();
    // Later: a caller further up the stack may still be inside one of its functions.
    variant->deleteLater();
  }
}

void OriginalPDFFile::chooseBestAfterRemoval() {
  CompressedPDFFile* best = nullptr;
  for (CompressedPDFFile* variant : allVariants()) {
    if (!variant->hasBeenSuccessfulyCompressed()) continue;
    if (!best || variant->percentValue() > best->percentValue()) best = variant;
  }
  setBestCompressedFile(best);
  if (best)
    best->updateStatusImage();
  else if (m_selectedCompressedFile)
    m_selectedCompressedFile->updateStatusImage();
  else
    setBestCompressedFileStatusImage(StatusImage::none);
}

void OriginalPDFFile::setSelectedCompressedFile(CompressedPDFFile* variant) {
  CompressedPDFFile* previous = m_selectedCompressedFile.data();
  m_selectedCompressedFile = variant;
  if (previous != variant) Q_EMIT selectedCompressedFileChanged();
  if (previous && previous != variant) releaseVariants({previous});
  selectedCompressedFileDidChange();
}

void OriginalPDFFile::selectedCompressedFileDidChange() {
  if (!Settings().AutomaticallyCompressFilesWithDefaultProfile()) return;
  CompressedPDFFile* variant = m_selectedCompressedFile.data();
  if (!variant) return;
  if (variant->state() != CompressionState::waitingForCompressionToBegin) return;
  variant->setState(CompressionState::compressing);
  variant->setCompressionHasBeenStopped(false);
  variant->startCompression();
}

void OriginalPDFFile::setBestCompressedFile(CompressedPDFFile* variant) {
  if (m_bestCompressedFile == variant) return;
  m_bestCompressedFile = variant;
  Q_EMIT bestCompressedFileChanged();
  Q_EMIT originalFileSizeCompressedFileSizeStringChanged();
}

PDFFile::StatusImage OriginalPDFFile::bestCompressedFileStatusImage() const {
  if (!Settings().IndicateCompressionResult()) return StatusImage::none;
  return m_bestCompressedFileStatusImage;
}

void OriginalPDFFile::setBestCompressedFileStatusImage(StatusImage image) {
  if (m_bestCompressedFileStatusImage == image) return;
  m_bestCompressedFileStatusImage = image;
  Q_EMIT bestCompressedFileStatusImageChanged();
}

void OriginalPDFFile::setOriginalFileSizeCompressedFileSizeString(const QString& text) {
  if (m_originalFileSizeCompressedFileSizeString == text) return;
  m_originalFileSizeCompressedFileSizeString = text;
  Q_EMIT originalFileSizeCompressedFileSizeStringChanged();
}

void OriginalPDFFile::updateOriginalFileSizeCompressedFileSizeString() {
  if (m_hasBeenDeleted) return;
  const QString size = fileSizeString();
  const QList<CompressedPDFFile*> variants = allVariants();
  const bool compressing = std::any_of(variants.begin(), variants.end(),
                                       [](const CompressedPDFFile* v) { return v->isCompressing(); });
  QString text = size;
  if (compressing) {
    //: Text in the sidebar, idicating that this file is currently being compressed
    text += arrow() + QCoreApplication::translate("OriginalPDFFile", "Compressing…");
  } else if (m_bestCompressedFile && m_bestCompressedFile->hasBeenSuccessfulyCompressed()) {
    text += arrow() + m_bestCompressedFile->sizeAndReductionString();
  }
  setOriginalFileSizeCompressedFileSizeString(text);
}

void OriginalPDFFile::setIsCompressing(bool compressing) {
  if (m_isCompressing == compressing) return;
  m_isCompressing = compressing;
  Q_EMIT isCompressingChanged();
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

// ---- Document facts for the inspector ------------------------------------------------------

void OriginalPDFFile::storeDocumentInformation(const engine::DocumentInformation& information) {
  if (!information.opened) return;
  m_pageCount = information.pageCount;
  m_author = information.author;
  m_title = information.title;
  m_subject = information.subject;
  m_keywords = information.keywords;
  m_creator = information.creator;
  m_producer = information.producer;
  if (information.pageCount >= 1 && !m_annotationCount) m_annotationCount = information.annotationCount;
}

namespace {

// What one background read hands to a loader's answer.
struct ReadDocumentInfo {
  qint32 pageCount = 0;
  qint64 annotationCount = 0;
  std::optional<QString> author, title, subject, keywords, creator, producer;
};

// Reads the working copy on the document-information queue, stores what it found on the original
// (main thread) and always answers exactly once, also when the document cannot be read or has no
// pages (then with what could be read, or zeros), and also when the original is gone by then.
void readDocumentInfoInBackground(OriginalPDFFile* file,
                                  std::function<void(const ReadDocumentInfo&)> answer) {
  const QString path = file->tmpFilePath();
  const QString password = file->openPassword();
  QPointer<OriginalPDFFile> self(file);
  engine::PDFInfoDicExtractor::documentInformationQueue()->start(
      [self, path, password, answer = std::move(answer)] {
        engine::DocumentInformation information = engine::readDocumentInformation(path, password);
        platform::MainQueue::async([self, information = std::move(information), answer] {
          ReadDocumentInfo result;
          if (information.opened) {
            if (self) self->storeDocumentInformation(information);
            result.pageCount = information.pageCount;
            const bool hasPages = information.pageCount >= 1;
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
          answer(result);
        });
      });
}

}  // namespace

void OriginalPDFFile::loadDocumentInfo(InspectorProperties* properties) {
  if (!properties) return;
  if (hasCachedDocumentInfo()) {
    properties->applyDocumentInfo(*m_pageCount, m_author, m_title, m_subject, m_keywords, m_creator,
                                  m_producer, *m_annotationCount);
    return;
  }
  if (!workingCopyIsSettled()) {
    QPointer<InspectorProperties> model(properties);
    m_afterWorkingCopy.append([model](OriginalPDFFile* file) {
      if (!model) return;
      if (file)
        file->loadDocumentInfo(model);
      else
        model->applyDocumentInfo(0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, 0);
    });
    return;
  }
  if (m_isUserPasswordProtected || m_isOwnerPasswordProtected) {
    properties->applyDocumentInfo(0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt, 0);
    return;
  }
  QPointer<InspectorProperties> model(properties);
  readDocumentInfoInBackground(this, [model](const ReadDocumentInfo& read) {
    if (!model) return;
    model->applyDocumentInfo(read.pageCount, read.author, read.title, read.subject, read.keywords,
                             read.creator, read.producer, read.annotationCount);
  });
}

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
    m_afterWorkingCopy.append([model, aggregation, formatter](OriginalPDFFile* file) {
      if (!model) return;
      if (file)
        file->loadDocumentInfoForMultipleFiles(aggregation, model, formatter);
      else
        model->collectPageAndAnnotationCounts(0, 0, aggregation, formatter);
    });
    return;
  }
  if (m_isUserPasswordProtected || m_isOwnerPasswordProtected) {
    properties->collectPageAndAnnotationCounts(0, 0, aggregation, formatter);
    return;
  }
  QPointer<InspectorProperties> model(properties);
  readDocumentInfoInBackground(this, [model, aggregation, formatter](const ReadDocumentInfo& read) {
    if (!model) return;
    model->collectPageAndAnnotationCounts(read.pageCount, read.annotationCount, aggregation, formatter);
  });
}

void OriginalPDFFile::loadImageResolutionInfo(InspectorProperties* properties,
                                              const NumberFormatter& formatter) {
  if (!properties) return;
  if (hasCachedImageFigures()) {
    properties->publishImageStatistics(m_averageResoulution, m_minResolution, m_maxResolution,
                                       *m_numberOfImages, formatter);
    return;
  }
  if (!workingCopyIsSettled()) {
    QPointer<InspectorProperties> model(properties);
    m_afterWorkingCopy.append([model, formatter](OriginalPDFFile* file) {
      if (!model) return;
      if (file)
        file->loadImageResolutionInfo(model, formatter);
      else
        model->publishImageStatistics(std::nullopt, std::nullopt, std::nullopt, 0, formatter);
    });
    return;
  }
  if (m_isUserPasswordProtected || m_isOwnerPasswordProtected) {
    properties->setImageCountTextField(QStringLiteral("0"));
    properties->lowerNumberOfPropertyFetshes();
    return;
  }
  QPointer<InspectorProperties> model(properties);
  createAndReadImageList([model, formatter](const ImageListFigures& figures) {
    if (!model) return;
    model->publishImageStatistics(figures.averageResolution, figures.minimumResolution,
                                  figures.maximumResolution, figures.numberOfImages, formatter);
  });
}

void OriginalPDFFile::createAndReadImageList(ImageListFiguresHandler handler) {
  if (!workingCopyIsSettled()) {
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
  if (m_imageListWaiters) {
    m_imageListWaiters->append(std::move(handler));
    return;
  }
  auto waiters = std::make_shared<QList<ImageListFiguresHandler>>();
  waiters->append(std::move(handler));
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
          ImageListFigures figures;
          if (!self) {
            QFile::remove(listPath);
          } else {
            // A request from here on makes a list of its own.
            self->m_imageListWaiters.reset();
            // An unreadable list answers with no images, so the inspector's count still returns.
            self->readImageList([&figures](const QString&, std::optional<float> average,
                                           std::optional<float> minimum, std::optional<float> maximum,
                                           qint64 numberOfImages) {
              figures.averageResolution = average;
              figures.minimumResolution = minimum;
              figures.maximumResolution = maximum;
              figures.numberOfImages = numberOfImages;
            });
          }
          const QList<ImageListFiguresHandler> answered = *waiters;
          waiters->clear();  // the handlers end here, on the main thread
          for (const ImageListFiguresHandler& waiting : answered)
            if (waiting) waiting(figures);
        },
        listPath, engine::CompletionQueue::MainQueue);
  });
}

bool OriginalPDFFile::readImageList(const ImageListHandler& handler) {
  const QString path = imageListFileURL().toLocalFile();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    platform::log(QStringLiteral("ERROR: #rwoP5GQirg - ") + file.errorString() + QStringLiteral(": ") + path);
    return false;
  }
  const QByteArray bytes = file.readAll();
  const auto encoding = QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8);
  QStringDecoder decoder(encoding);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError()) {
    platform::log(QStringLiteral("ERROR: #rwoP5GQirg - The image list is no text: ") + path);
    return false;
  }
  m_imageListText = text;
  const ImageListFigures figures = parseImageList(text);
  m_numberOfImages = figures.numberOfImages;
  if (figures.averageResolution) m_averageResoulution = figures.averageResolution;
  if (figures.minimumResolution) m_minResolution = figures.minimumResolution;
  if (figures.maximumResolution) m_maxResolution = figures.maximumResolution;
  if (handler) handler(text, m_averageResoulution, m_minResolution, m_maxResolution, *m_numberOfImages);
  return true;
}

}  // namespace model
