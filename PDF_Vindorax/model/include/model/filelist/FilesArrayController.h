// The one list of added PDF files and the road onto it: folders expanded, files queued and taken
// in one at a time, duplicates skipped, failures warned about, the end of a batch announced.
#pragma once

#include "model/filelist/ExtendedArrayController.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QVariant>

#include <functional>

namespace model {

class OriginalPDFFile;
class ProfileStoreContext;

// Posted on the default centre with no object at every end of a batch of added files.
inline constexpr char RVCompletedAddingFilesToArrayController[] = "RVCompletedAddingFilesToArrayController";

// The pauses and delays of the intake, in seconds.
namespace IntakeDelay {
inline constexpr double replaceChangedEntry = 0.6;  // a changed file's old entry leaves the list
inline constexpr double couldNotOpenWarning = 1.5;  // the alert about files that did not open
inline constexpr double releaseRetry = 0.25;        // a removed file whose copy is still read
}  // namespace IntakeDelay

// Main thread. Owns its OriginalPDFFile entries from intake until removal. One intake chain runs
// at a time: files added while a batch is being taken in join that batch (one pace, one end).
class FilesArrayController : public ExtendedArrayController {
  Q_OBJECT
  Q_PROPERTY(QVariant selectedCompressedFileState READ selectedCompressedFileState NOTIFY
                 selectedCompressedFileStateChanged)

 public:
  explicit FilesArrayController(ProfileStoreContext* context, QObject* parent = nullptr);
  ~FilesArrayController() override;

  ProfileStoreContext* managedObjectContext() const;

  QList<OriginalPDFFile*> files() const;  // arranged order
  OriginalPDFFile* fileAt(int row) const;
  // targetObjects() as files (the list holds only files).
  QList<OriginalPDFFile*> targetFiles() const;
  QList<OriginalPDFFile*> selectedFiles() const;
  // The raw state of the selected file's selected variant, while exactly one file with a
  // selected variant is selected; no value otherwise.
  QVariant selectedCompressedFileState() const;

  // Expands the URLs (folders walked, PDF files kept, other URLs left out) and queues the files.
  // Starts taking them in when no batch runs; otherwise the running batch takes them too.
  void addFiles(const QList<QUrl>& urls);

  // The intake state the status bar shows.
  QList<QUrl> remainingFilesToAdd() const { return m_remainingFilesToAdd; }
  // Stops a running intake after the file in hand: the batch ends at the next run of the worker.
  void clearRemainingFilesToAdd();
  qint64 totalNumberOfFilesTryingToAdd() const { return m_totalNumberOfFilesTryingToAdd; }
  bool allFilesHaveBeenAdded() const { return m_allFilesHaveBeenAdded; }
  QUrl lastURlAdded() const { return m_lastURlAdded; }  // sic
  // Written by the status bar's recount.
  qint64 numberOfFilesBeingCompressed() const { return m_numberOfFilesBeingCompressed; }
  void setNumberOfFilesBeingCompressed(qint64 count) { m_numberOfFilesBeingCompressed = count; }
  // True while any listed file compresses.
  bool anyFileIsCompressing() const;

  // The pause after a file of a batch of total files when taken files are done: 0.33 s, and in
  // batches of 31 or more 0.34, 0.45, 0.56 or 0.67 s from the 20th, 50th, 100th or 500th file.
  static double pauseAfterFile(qint64 total, qint64 taken);

  // The window tells whether the end of a batch may select the file added last (not while the
  // comparison stage is shown, nor without a stage area). Without it the file is selected.
  void setMaySelectLastAddedFile(std::function<bool()> allowed) { m_maySelectLastAdded = std::move(allowed); }
  // Shows the alert "At least one of your files could not be opened"; the alert calls closed
  // when it goes away. Without it the warning is only logged.
  using WarningPresenter = std::function<void(std::function<void()> closed)>;
  void setCouldNotOpenWarningPresenter(WarningPresenter presenter) {
    m_presentWarning = std::move(presenter);
  }
  // The writer tells whether it still reads a file's working copies; a removed file lets go of
  // them only when nothing does.
  void setWorkingCopyInUse(std::function<bool(const OriginalPDFFile*)> inUse) { m_inUse = std::move(inUse); }

  // Removes entries the user removes: off the list, marked deleted, announced with
  // "RVCompressionStateHasChangedNotification", icon dropped; their working copies are deleted
  // once no writer reads them and no compression of theirs runs any more.
  void removeFiles(const QList<OriginalPDFFile*>& files);
  // Stops a running intake and removes every entry.
  void removeAllFiles();

 Q_SIGNALS:
  // totalNumberOfFilesTryingToAdd or remainingFilesToAdd changed.
  void intakeProgressChanged();
  // A batch ended (after the notification was posted).
  void completedAddingFiles();
  // A listed file's compressing flag changed, or the selection did.
  void compressingChanged();
  // The selection, a selected file's selected variant or that variant's state changed.
  void selectedCompressedFileStateChanged();

 protected:
  void objectAdded(QObject* object) override;
  void objectRemoved(QObject* object) override;

 private:
  void addNextPendingFile();
  void endBatch();
  void scheduleNextRun();
  void takeFile(const QUrl& url);
  void openFile(const QString& path);
  void documentDidOpen(const QString& path, bool opened);
  void raiseCouldNotOpenWarning();
  void selectLastAddedFile();
  OriginalPDFFile* listedFile(const QString& canonicalPath) const;
  bool isUnchanged(const OriginalPDFFile* file, const QString& path) const;
  // Takes a file off the list without the user's removal marks (a changed file replaced).
  void dropReplacedFile(OriginalPDFFile* file);
  // Deletes the entry (and so its working copies) once nothing uses them any more.
  void releaseWhenIdle(OriginalPDFFile* file);
  void watchSelectedVariant();

  QPointer<ProfileStoreContext> m_context;
  qint64 m_numberOfFilesBeingCompressed = 0;
  QList<QUrl> m_remainingFilesToAdd;
  bool m_oneOrMoreFilesCouldNotBeAdded = false;
  qint64 m_totalNumberOfFilesTryingToAdd = 0;
  bool m_allFilesHaveBeenAdded = true;
  QUrl m_lastURlAdded;

  bool m_chainRunning = false;
  bool m_warningPending = false;
  // Canonical paths of documents being opened, so a file queued twice is opened once.
  QSet<QString> m_opening;
  std::function<bool()> m_maySelectLastAdded;
  WarningPresenter m_presentWarning;
  std::function<bool(const OriginalPDFFile*)> m_inUse;
  QList<QMetaObject::Connection> m_selectedVariantConnections;
};

// The path that identifies a file on the list: symbolic links resolved, "." and ".." removed.
QString canonicalFilePath(const QUrl& url);

}  // namespace model
