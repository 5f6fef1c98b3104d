// Originals: one compressed variant per stored profile, the selected and the best variant, and
// the size text that shows both sizes.
#include "model/documents/OriginalPDFFile.h"

#include "model/documents/CompressedPDFFile.h"
#include "model/profiles/CompressionProfile.h"
#include "model/profiles/ProfileStore.h"
#include "model/profiles/ProfileStoreContext.h"
#include "model/settings/Settings.h"

#include <platform/Log.h>
#include <platform/MainQueue.h>
#include <platform/NotificationCenter.h>

#include <QCoreApplication>
#include <QPointer>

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
  Q_UNUSED(g_profileDeletionWatchInstalled);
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

}  // namespace model
