/*
 * Takes PDF files into the list at a measured pace and looks after the entries until they are
 * deleted. addFiles() fills a queue, and addNextPendingFile() takes one URL per run and schedules
 * the next run until the queue is empty and endBatch() reports completion. Each document is read
 * on the file operation queue, and its result comes back to the main queue, where the entry is
 * created and added. A listed entry is wired so that its changes refresh its row or schedule a new
 * sort. A removed entry is kept until nothing uses it any more.
 */
#include "model/filelist/FilesArrayController.h"

#include <engine/DocumentFacts.h>
#include "model/documents/CompressedPDFFile.h"
#include "model/documents/OriginalPDFFile.h"
#include "model/filelist/PdfFileCollector.h"
#include "model/profiles/ProfileStoreContext.h"
#include "model/settings/Settings.h"

#include <platform/Log.h>
#include <platform/MainQueue.h>
#include <platform/NotificationCenter.h>

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

namespace model {

namespace {

// The pauses between two files taken in (seconds), by the number of files taken so far in a
// batch of at least kLargeBatch files.
constexpr qint64 kLargeBatch = 31;
// Used for small batches and for the first files of a large one.
constexpr double kPause = 0.33;
struct PauseStep {
  qint64 fromTaken;
  double pause;
};
// Must run from the highest threshold down, because pauseAfterFile() takes the first step that
// matches; in ascending order the 20 step would hide the others.
constexpr PauseStep kLargeBatchPauses[] = {{500, 0.67}, {100, 0.56}, {50, 0.45}, {20, 0.34}};

}  // namespace

QString canonicalFilePath(const QUrl& url) {
  const QString path = QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
  const QString canonical = QFileInfo(path).canonicalFilePath();
  // canonicalFilePath() is empty for a path that does not exist; the cleaned absolute path then
  // stands in, so a deleted file can still be compared.
  return canonical.isEmpty() ? path : canonical;
}

FilesArrayController::FilesArrayController(ProfileStoreContext* context, QObject* parent)
    : ExtendedArrayController(parent), m_context(context) {
  Q_ASSERT(context);
  connect(this, &ExtendedArrayController::selectedObjectsChanged, this, [this] {
    // Another selection means other variants to listen to, so the connections are renewed before
    // listeners are told.
    watchSelectedVariant();
    Q_EMIT compressingChanged();
    Q_EMIT selectedCompressedFileStateChanged();
  });
}

ProfileStoreContext* FilesArrayController::managedObjectContext() const {
  return m_context;
}

FilesArrayController::~FilesArrayController() {
  // Only listed entries are deleted here. Removed ones still waiting in releaseWhenIdle() are
  // children of this controller and go with the QObject base.
  for (OriginalPDFFile* file : files()) delete file;
}

QList<OriginalPDFFile*> FilesArrayController::files() const {
  QList<OriginalPDFFile*> list;
  // The static casts in this class rely on the list holding nothing but OriginalPDFFile objects,
  // which is what openFile() adds.
  for (QObject* object : arrangedObjects()) list.append(static_cast<OriginalPDFFile*>(object));
  return list;
}

OriginalPDFFile* FilesArrayController::fileAt(int row) const {
  return static_cast<OriginalPDFFile*>(objectAt(row));
}

QList<OriginalPDFFile*> FilesArrayController::targetFiles() const {
  QList<OriginalPDFFile*> list;
  for (QObject* object : targetObjects()) list.append(static_cast<OriginalPDFFile*>(object));
  return list;
}

QList<OriginalPDFFile*> FilesArrayController::selectedFiles() const {
  QList<OriginalPDFFile*> list;
  for (QObject* object : selectedObjects()) list.append(static_cast<OriginalPDFFile*>(object));
  return list;
}

QVariant FilesArrayController::selectedCompressedFileState() const {
  const QList<OriginalPDFFile*> selected = selectedFiles();
  // Only a single selected file with a selected variant has a state; otherwise the result is an
  // invalid QVariant.
  if (selected.size() != 1 || !selected.first()->selectedCompressedFile()) return {};
  return selected.first()->selectedCompressedFile()->stateRawValue();
}

bool FilesArrayController::anyFileIsCompressing() const {
  for (const OriginalPDFFile* file : files())
    if (file->isCompressing()) return true;
  return false;
}

double FilesArrayController::pauseAfterFile(qint64 total, qint64 taken) {
  if (total < kLargeBatch) return kPause;
  for (const PauseStep& step : kLargeBatchPauses)
    if (taken >= step.fromTaken) return step.pause;
  return kPause;
}

void FilesArrayController::addFiles(const QList<QUrl>& urls) {
  const Subfolders subfolders = Settings().OpenFilesInSubfolders() ? Subfolders::enter : Subfolders::skip;
  const QList<QUrl> found = collectPdfFiles(urls, subfolders, QStringLiteral("ERROR #re82ewd- "));
  m_remainingFilesToAdd.append(found);
  // The total grows with a running batch too, so added files can lift a small batch to the pauses
  // of a large one.
  m_totalNumberOfFilesTryingToAdd += found.size();
  Q_EMIT intakeProgressChanged();
  // A running batch takes the new files at its own pace and ends once for all of them.
  if (m_chainRunning) return;
  m_chainRunning = true;
  // The first run happens within this call. If nothing was found it goes straight to endBatch(),
  // so completion is reported for an empty batch as well.
  addNextPendingFile();
}

void FilesArrayController::clearRemainingFilesToAdd() {
  // The running chain is not stopped here; its next run finds the queue empty and ends the batch.
  m_remainingFilesToAdd.clear();
  Q_EMIT intakeProgressChanged();
}

void FilesArrayController::addNextPendingFile() {
  if (m_remainingFilesToAdd.isEmpty()) {
    endBatch();
    return;
  }
  // Files are taken from the end of the queue, so the last one taken is the first in the queue. It
  // is remembered before it is known whether it will open.
  const QUrl url = m_remainingFilesToAdd.last();
  m_lastURlAdded = url;
  m_allFilesHaveBeenAdded = false;
  // The flag was raised by reads that failed since the previous run; clearing it here lets several
  // failures share one warning.
  if (m_oneOrMoreFilesCouldNotBeAdded) {
    m_oneOrMoreFilesCouldNotBeAdded = false;
    raiseCouldNotOpenWarning();
  }
  takeFile(url);
  m_remainingFilesToAdd.removeLast();
  Q_EMIT intakeProgressChanged();
  scheduleNextRun();
}

void FilesArrayController::scheduleNextRun() {
  // With 40 files in the batch and 15 still queued, 25 have been taken, which gives a pause of
  // 0.34.
  const qint64 taken = m_totalNumberOfFilesTryingToAdd - m_remainingFilesToAdd.size();
  platform::MainQueue::after(
      pauseAfterFile(m_totalNumberOfFilesTryingToAdd, taken), [this] { addNextPendingFile(); }, this);
}

void FilesArrayController::takeFile(const QUrl& url) {
  const QString path = canonicalFilePath(url);
  // A file queued twice (also through a symbolic link) is opened once.
  if (m_opening.contains(path)) return;
  // A listed file whose date has not changed is left alone. A changed one is opened again, and its
  // old entry is dropped after a delay.
  if (OriginalPDFFile* listed = listedFile(path)) {
    if (isUnchanged(listed, path)) return;
    // During the delay the entry may be deleted, which the QPointer shows, or removed from the
    // list, which rowOf() shows. In the second case it is already being released and must not be
    // released twice.
    QPointer<OriginalPDFFile> old(listed);
    platform::MainQueue::after(
        IntakeDelay::replaceChangedEntry,
        [this, old] {
          if (old && rowOf(old) >= 0) dropReplacedFile(old);
        },
        this);
  }
  openFile(path);
}

OriginalPDFFile* FilesArrayController::listedFile(const QString& canonicalPath) const {
  for (OriginalPDFFile* file : files())
    if (canonicalFilePath(file->url()) == canonicalPath) return file;
  return nullptr;
}

bool FilesArrayController::isUnchanged(const OriginalPDFFile* file, const QString& path) const {
  const QDateTime current = QFileInfo(path).lastModified();
  // The working copy keeps the file's date; while it is still being made, the date the entry
  // read when it was added stands for it.
  QDateTime listed;
  if (file->hasTmpFileURL() && QFileInfo::exists(file->tmpFilePath()))
    listed = QFileInfo(file->tmpFilePath()).lastModified();
  else if (file->fileModificationDate())
    listed = *file->fileModificationDate();
  // Both dates must be known and equal. An unknown date counts as a change, so the file is opened
  // again.
  return listed.isValid() && current.isValid() && listed == current;
}

void FilesArrayController::openFile(const QString& path) {
  // Marked before the read starts and unmarked on the main queue when it ends, so a second request
  // for the path in between is turned away.
  m_opening.insert(path);
  // The controller can be gone before the read ends. The worker only passes the pointer on; it is
  // tested and used on the main queue.
  QPointer<FilesArrayController> self(this);
  PDFFile::sharedFileOperationQueue()->start([self, path] {
    std::shared_ptr<const engine::DocumentFacts> facts = engine::readDocumentFacts(path);
    platform::MainQueue::async([self, path, facts] {
      if (!self) return;
      self->m_opening.remove(path);
      // A document that needs a password opens too: it is listed as protected.
      const bool opened = facts && (facts->opened || facts->isLocked);
      if (!opened) {
        self->documentDidOpen(path, false);
        return;
      }
      auto* file = new OriginalPDFFile(QUrl::fromLocalFile(path), self->m_context, facts);
      self->addObject(file);
      self->documentDidOpen(path, true);
    });
  });
}

void FilesArrayController::documentDidOpen(const QString& path, bool opened) {
  if (opened) return;
  // Only flags the failure; the intake chain turns the flag into a warning at its next run or at
  // the end of the batch.
  m_oneOrMoreFilesCouldNotBeAdded = true;
  platform::log(QStringLiteral("ERROR: #qeriubM - Cannot create quartz object, remove file - ") +
                QUrl::fromLocalFile(path).toString());
}

void FilesArrayController::endBatch() {
  // The batch state is reset before the first signal goes out, so a listener that calls addFiles()
  // starts a new chain instead of joining one that has ended.
  m_chainRunning = false;
  m_totalNumberOfFilesTryingToAdd = 0;
  m_allFilesHaveBeenAdded = true;
  Q_EMIT intakeProgressChanged();
  selectLastAddedFile();
  if (m_oneOrMoreFilesCouldNotBeAdded) {
    m_oneOrMoreFilesCouldNotBeAdded = false;
    raiseCouldNotOpenWarning();
  }
  platform::NotificationCenter::defaultCenter().post(
      QString::fromLatin1(RVCompletedAddingFilesToArrayController));
  Q_EMIT completedAddingFiles();
}

void FilesArrayController::selectLastAddedFile() {
  // The optional hook can veto the selection; without a hook it goes ahead.
  if (m_maySelectLastAdded && !m_maySelectLastAdded()) return;
  const QString last = m_lastURlAdded.isEmpty() ? QString() : canonicalFilePath(m_lastURlAdded);
  const QList<OriginalPDFFile*> list = files();
  // Compares canonical paths from the last row up. A file that is still being read, failed to open
  // or was removed is not found, and the selection then stays as it is.
  for (qsizetype row = list.size() - 1; row >= 0 && !last.isEmpty(); --row) {
    if (canonicalFilePath(list[row]->url()) == last) {
      setSelectionIndex(int(row));
      return;
    }
  }
  platform::log(
      QStringLiteral("File has not been selected because it has not been added yet or has been removed"));
}

void FilesArrayController::raiseCouldNotOpenWarning() {
  if (Settings().SuppressFileCorruptWarning()) return;
  // One alert at a time: failures flagged while one is due or shown are covered by it.
  if (m_warningPending) return;
  m_warningPending = true;
  platform::MainQueue::after(
      IntakeDelay::couldNotOpenWarning,
      [this] {
        // The setting is read again because it may have changed during the delay. Without a
        // presenter the warning goes to the log only.
        if (Settings().SuppressFileCorruptWarning() || !m_presentWarning) {
          if (!m_presentWarning)
            platform::log(QStringLiteral("At least one of your files could not be opened"));
          m_warningPending = false;
          return;
        }
        // The presenter may call back after this controller is gone. Until it calls back,
        // m_warningPending holds off further warnings.
        QPointer<FilesArrayController> self(this);
        m_presentWarning([self] {
          if (self) self->m_warningPending = false;
        });
      },
      this);
}

void FilesArrayController::objectAdded(QObject* object) {
  auto* file = static_cast<OriginalPDFFile*>(object);
  // The controller becomes the owner, and stays it after the entry leaves the list.
  file->setParent(this);
  connect(file, &OriginalPDFFile::isCompressingChanged, this, &FilesArrayController::compressingChanged);
  // What a row shows changed.
  const auto rowChanged = [this, file] {
    // The row is looked up when the signal arrives, since sorting moves entries; a row captured at
    // connection time would soon be wrong.
    const int row = rowOf(file);
    if (row >= 0) Q_EMIT dataChanged(index(row), index(row));
  };
  connect(file, &PDFFile::iconChanged, this, rowChanged);
  connect(file, &OriginalPDFFile::isCompressingChanged, this, rowChanged);
  connect(file, &OriginalPDFFile::fullTitleChanged, this, rowChanged);
  connect(file, &OriginalPDFFile::originalFileSizeCompressedFileSizeStringChanged, this, rowChanged);
  connect(file, &OriginalPDFFile::bestCompressedFileStatusImageChanged, this, rowChanged);
  connect(file, &OriginalPDFFile::selectedCompressedFileChanged, this, [this, file] {
    // Another variant matters to the selection state only if this file is selected; the watch then
    // has to move to the new variant.
    if (selectedObjects().contains(file)) {
      watchSelectedVariant();
      Q_EMIT selectedCompressedFileStateChanged();
    }
  });
  // The sort keys of a file: re-sort when one changes.
  connect(file, &OriginalPDFFile::titleChanged, this, &FilesArrayController::scheduleRearrange);
  connect(file, &PDFFile::fileSizeChanged, this, &FilesArrayController::scheduleRearrange);
  connect(file, &OriginalPDFFile::bestCompressedFileChanged, this, &FilesArrayController::scheduleRearrange);
  connect(file, &OriginalPDFFile::bestCompressedFileStatusImageChanged, this,
          &FilesArrayController::scheduleRearrange);
}

void FilesArrayController::objectRemoved(QObject* object) {
  // Cuts the entry's connections to this controller, so one that waits for its release no longer
  // refreshes rows or triggers a sort.
  disconnect(object, nullptr, this, nullptr);
}

void FilesArrayController::watchSelectedVariant() {
  // Old connections are dropped first; otherwise variants no longer selected would still signal,
  // and those still selected would signal twice.
  for (const QMetaObject::Connection& connection : m_selectedVariantConnections) disconnect(connection);
  m_selectedVariantConnections.clear();
  for (OriginalPDFFile* file : selectedFiles()) {
    if (CompressedPDFFile* variant = file->selectedCompressedFile())
      m_selectedVariantConnections.append(connect(variant, &CompressedPDFFile::stateChanged, this,
                                                  &FilesArrayController::selectedCompressedFileStateChanged));
  }
}

// Unlike removeFiles(), this neither marks the entry as deleted nor posts a notification.
void FilesArrayController::dropReplacedFile(OriginalPDFFile* file) {
  removeObject(file);
  releaseWhenIdle(file);
}

void FilesArrayController::removeFiles(const QList<OriginalPDFFile*>& toRemove) {
  for (OriginalPDFFile* file : toRemove) {
    // An entry that is no longer listed is already being released; skipping it prevents a second
    // release.
    if (rowOf(file) < 0) continue;
    removeObject(file);
    // Set before the notification is posted, so that observers reading the entry find it marked as
    // deleted.
    file->setHasBeenDeleted(true);
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(RVCompressionStateHasChangedNotification), file);
    file->setIcon(DocumentIcon());
    releaseWhenIdle(file);
  }
}

void FilesArrayController::removeAllFiles() {
  // The queue is emptied first, or the intake chain would go on adding the files still waiting in
  // it.
  clearRemainingFilesToAdd();
  removeFiles(files());
}

void FilesArrayController::releaseWhenIdle(OriginalPDFFile* file) {
  // An entry is busy while the optional m_inUse hook says so or the engine has running jobs for
  // one of its variants.
  bool busy = m_inUse && m_inUse(file);
  for (const CompressedPDFFile* variant : file->compressedFiles())
    busy = busy || variant->engineHasRunningJobs();
  if (busy) {
    // Tries again after a delay for as long as the entry is busy. The QPointer ends the retries if
    // the entry is deleted by other means.
    QPointer<OriginalPDFFile> guard(file);
    platform::MainQueue::after(
        IntakeDelay::releaseRetry,
        [this, guard] {
          if (guard) releaseWhenIdle(guard);
        },
        this);
    return;
  }
  // Deleting the entry deletes its working copy and those of its variants.
  file->removeTemporaryFile();
  // Deferred deletion lets calls and signals of the entry that are still on the stack finish
  // first.
  file->deleteLater();
}

}  // namespace model
