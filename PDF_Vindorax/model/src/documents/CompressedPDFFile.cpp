// Compressed variants: the state machine, the compression jobs and their results, judging, the
// next-profile rule and the texts the windows show.
#include "model/documents/CompressedPDFFile.h"

#include "model/documents/OriginalPDFFile.h"
#include "model/profiles/CompressionProfile.h"
#include "model/profiles/ProfileStoreContext.h"
#include "model/settings/Settings.h"

#include <engine/PDFCompressor.h>

#include <platform/AppPaths.h>
#include <platform/FileOperations.h>
#include <platform/Formatters.h>
#include <platform/Log.h>
#include <platform/MainQueue.h>
#include <platform/NotificationCenter.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <cstdio>

#ifndef VINDORAX_PRODUCT_WEB_PAGE
#define VINDORAX_PRODUCT_WEB_PAGE "https://www.vindorax.org/pdf-vindorax/"
#endif

namespace model {

namespace {

// Shared by all variants: setIsCompressing() adds one when a compression begins, and setState()
// takes one back when a running one returns to waiting.
int g_compressionsSinceLastNotification = 0;

// The fixed delays of the state machine.
constexpr double kStartRetrySeconds = 0.5;
// Time between the engine's report and its handling on the main thread. A stop or restart within
// it makes the result stale.
constexpr double kResultDelaySeconds = 0.5;
constexpr double kStatusImageDelaySeconds = 0.1;
// A reduction below this shows the "partially available" mark.
constexpr double kGoodReduction = 0.1;

void post(const char* name, QObject* object) {
  platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(name), object);
}

QString arrow() {
  return QStringLiteral(" \u2192 ");
}

}  // namespace

int compressionsSinceLastNotification() {
  return g_compressionsSinceLastNotification;
}

void setCompressionsSinceLastNotification(int count) {
  g_compressionsSinceLastNotification = std::max(0, count);
}

// A protected original puts the variant into passwordProtected at once, and start() does nothing
// in that state.
CompressedPDFFile::CompressedPDFFile(CompressionProfile* profile, OriginalPDFFile* original)
    : PDFFile(original), m_compressionProfile(profile), m_originalFile(original) {
  if (original && (original->isUserPasswordProtected() || original->isOwnerPasswordProtected()))
    setState(CompressionState::passwordProtected);
}

CompressedPDFFile::~CompressedPDFFile() {
  // Outputs of jobs still running are written later; their completions delete them.
  for (const QUrl& old : m_oldTmpFileURLs) QFile::remove(old.toLocalFile());
  // The test for an empty path is essential: QDir with an empty path means the current directory,
  // which would then be deleted with its contents.
  if (!m_shareFolder.isEmpty()) QDir(m_shareFolder).removeRecursively();
}

QString CompressedPDFFile::documentPassword() const {
  // A result keeps the security of its input.
  return m_originalFile ? m_originalFile->openPassword() : QString();
}

QString CompressedPDFFile::productWebPage() {
  return QStringLiteral(VINDORAX_PRODUCT_WEB_PAGE);
}

// ---- State machine ------------------------------------------------------------------------

void CompressedPDFFile::setStateRawValue(int value) {
  // A number that matches no state is ignored, and the current state stays.
  if (const auto state = compressionStateFromRawValue(value)) setState(*state);
}

// Moves the variant to a new state and does the work tied to it. The switch runs while m_state
// still holds the old value, so slots called from within it see the previous state; stateChanged
// goes out after the assignment. Setting the same state again has no effect.
void CompressedPDFFile::setState(CompressionState state) {
  const CompressionState old = m_state;
  if (state == old) return;
  OriginalPDFFile* original = m_originalFile;

  switch (state) {
    case CompressionState::waitingForCompressionToBegin:
      if (old == CompressionState::compressing) {
        // Only a compression that was running is taken back, so the count never drops for a
        // reset from a finished state and never goes below zero.
        setCompressionsSinceLastNotification(g_compressionsSinceLastNotification - 1);
        platform::log(QStringLiteral("Already compressing. Stop and recompress."));
        // The running job's result now belongs to a superseded working file.
        m_currentJob = 0;
        retireWorkingFile();
        // A waiting variant does not compress: without this a restart that skips the stop
        // action would never count its new compression.
        setIsCompressing(false);
      }
      break;
    case CompressionState::compressing:
      setIsCompressing(true);
      break;
    case CompressionState::failed:
      // A failed variant takes the place of the best one only if that one has no success either,
      // so a good result is not pushed aside by a later failure.
      if (original && original->bestCompressedFile() &&
          !original->bestCompressedFile()->hasBeenSuccessfulyCompressed())
        original->setBestCompressedFile(this);
      setIsCompressing(false);
      break;
    case CompressionState::successful: {
      // Must come before the success flag is set below, since the original's compressing flag is
      // worked out here from its variants.
      setIsCompressing(false);
      if (original) {
        QList<CompressedPDFFile*> variants = original->compressedFiles();
        // The largest reduction comes first, and the stable sort lets the earlier variant win a
        // tie: for 0.4, 0.6 and 0.6 it is the second. A variant without a smaller file counts as
        // 0.
        std::stable_sort(variants.begin(), variants.end(),
                         [](const CompressedPDFFile* a, const CompressedPDFFile* b) {
                           return a->percentValue() > b->percentValue();
                         });
        CompressedPDFFile* best = variants.isEmpty() ? nullptr : variants.first();
        if (best && best != original->bestCompressedFile()) original->setBestCompressedFile(best);
      }
      loadIcon();
      // This also writes the tags to the result and posts the success notification, all before
      // stateChanged is emitted.
      setHasBeenSuccessfulyCompressed(true);
      if (m_originalHasBeenOverwritten) setOriginalHasBeenOverwrittenSinceLastCompression(false);
      break;
    }
    case CompressionState::passwordProtected:
      setIsCompressing(false);
      break;
  }

  m_state = state;
  Q_EMIT stateChanged();
  Q_EMIT resultChanged();
  if (original) original->updateOriginalFileSizeCompressedFileSizeString();
  post(RVCompressionStateHasChangedNotification, this);
  // The picture is worked out from the state at the time the delay ends, so a quick further change
  // shows its later state.
  platform::MainQueue::after(
      kStatusImageDelaySeconds, [this] { updateStatusImage(); }, this);
}

// Changes the variant's own flag first and then derives the original's flag from all its variants.
void CompressedPDFFile::setIsCompressing(bool compressing) {
  if (compressing == m_isCompressing) return;
  if (compressing) {
    // The early return above makes this count once per change from idle to running.
    setCompressionsSinceLastNotification(g_compressionsSinceLastNotification + 1);
    // A new run makes the earlier success and the cached size invalid before anyone is told of the
    // change.
    setHasBeenSuccessfulyCompressed(false);
    dropCachedFileSize();
  }
  m_isCompressing = compressing;
  Q_EMIT isCompressingChanged();
  Q_EMIT resultChanged();

  OriginalPDFFile* original = m_originalFile;
  if (!original || compressing == original->isCompressing()) return;
  QList<CompressedPDFFile*> variants = original->allVariants();
  // The variant may not be in the original's list yet, and its own flag has to count all the same.
  // A detached one is not added again.
  if (!m_detached && !variants.contains(this)) variants.append(this);
  const bool any = std::any_of(variants.begin(), variants.end(),
                               [](const CompressedPDFFile* v) { return v->isCompressing(); });
  // The original counts as compressing from the first running variant until the last one ends. If
  // two run and one finishes, the other keeps the flag set; when that one ends too, the flag is
  // cleared.
  if ((compressing && any) || (!compressing && !any)) original->setIsCompressing(compressing);
}

// There is no early return for an unchanged value, so a repeated success writes the tags and posts
// the notification again.
void CompressedPDFFile::setHasBeenSuccessfulyCompressed(bool successful) {
  m_hasBeenSuccessfulyCompressed = successful;
  // The tags are written before the signals, so listeners find them already handled.
  if (successful) applyOriginalAttributes();
  Q_EMIT hasBeenSuccessfulyCompressedChanged();
  Q_EMIT resultChanged();
  if (successful) post(RVCompressionHasBeenSuccessfullNotification, this);
}

void CompressedPDFFile::setOriginalHasBeenOverwrittenSinceLastCompression(bool overwritten) {
  if (m_originalHasBeenOverwritten == overwritten) return;
  m_originalHasBeenOverwritten = overwritten;
  Q_EMIT originalHasBeenOverwrittenSinceLastCompressionChanged();
}

// Works only from the waiting state; a failed or successful variant has to be set back to waiting
// first.
void CompressedPDFFile::start() {
  if (m_state != CompressionState::waitingForCompressionToBegin) return;
  setState(CompressionState::compressing);
  m_compressionHasBeenStopped = false;
  startCompression();
}

// The engine's job is not interrupted here. The stop flag and the change to waiting, which retires
// the working file, make its result stale when it arrives.
void CompressedPDFFile::stop() {
  if (m_state != CompressionState::compressing) return;
  m_compressionHasBeenStopped = true;
  setIsCompressing(false);
  setState(CompressionState::waitingForCompressionToBegin);
}

// Gives up the current working file so that the next job gets another one. The old URL is
// remembered, both to recognise a late result and to let the destructor delete the file.
void CompressedPDFFile::retireWorkingFile() {
  if (hasTmpFileURL()) {
    const QUrl old = tmpFileURL();
    m_oldTmpFileURLs.append(old);
    // A job that is still running writes it later; its completion deletes it then.
    if (!m_runningOutputs.contains(old.toLocalFile())) QFile::remove(old.toLocalFile());
  }
  resetTmpFileURL();
  tmpFileURL();
  // The new name is unused, so startCompression() will not retire it again.
  m_tmpFileNameUsed = false;
}

// Cuts the variant off from its original for good, stopping a running compression on the way.
// Calling it twice does no harm.
void CompressedPDFFile::detachFromOriginal() {
  if (m_detached) return;
  if (m_state == CompressionState::compressing) {
    m_compressionHasBeenStopped = true;
    // Set before setIsCompressing(), which would otherwise add this variant back to the ones it
    // examines.
    m_detached = true;
    setIsCompressing(false);
    setState(CompressionState::waitingForCompressionToBegin);
  }
  m_detached = true;
}

// For failures before the engine was called. Unlike evaluateCompressionResult(), it neither counts
// a failed attempt nor moves on to the next profile.
void CompressedPDFFile::failWithoutCompressing(const QString& reason) {
  platform::log(QStringLiteral("ERROR: #cpf4Nst - ") + reason);
  if (m_state == CompressionState::compressing) setState(CompressionState::failed);
}

// ---- Compression --------------------------------------------------------------------------

void CompressedPDFFile::startCompression() {
  OriginalPDFFile* original = m_originalFile;
  if (!original || m_detached) return;
  // The engine reads the original's working copy, so the start is tried again every half second
  // until that copy is finished or has failed.
  if (!original->hasFinishedCopyingFileToTempURLInBackground()) {
    if (original->copyHasFailed()) {
      failWithoutCompressing(QStringLiteral("The working copy of ") + original->url().toLocalFile() +
                             QStringLiteral(" could not be made."));
      return;
    }
    // The number lets only the newest retry go on. If request 5 is waiting when a stop and a new
    // start create request 6, the timer of 5 finds a different number and ends, so two chains
    // never run side by side.
    const quint64 request = ++m_startRequest;
    platform::MainQueue::after(
        kStartRetrySeconds,
        [this, request] {
          // A later start took over, or the variant was stopped (and maybe restarted) meanwhile.
          if (request != m_startRequest) return;
          // The number alone does not show a stop, because stop() leaves it unchanged.
          if (m_compressionHasBeenStopped || m_state != CompressionState::compressing || m_detached) return;
          startCompression();
        },
        this);
    return;
  }
  ++m_startRequest;  // pending retries give way to this start
  CompressionProfile* profile = m_compressionProfile.data();
  if (!profile) {
    failWithoutCompressing(QStringLiteral("The compression profile of ") + original->url().toLocalFile() +
                           QStringLiteral(" is no longer stored."));
    return;
  }

  post(RVCompressionHasStartedNotification, this);

  // Every job writes a file of its own, so two jobs never write one file.
  if (m_tmpFileNameUsed) retireWorkingFile();
  // Job numbers keep rising, so a late result can be told from that of a newer job.
  const quint64 job = ++m_lastJob;
  m_currentJob = job;
  // The path is kept as a copy for the completion, because tmpFilePath() may name another file by
  // the time the job ends.
  const QString output = tmpFilePath();
  m_tmpFileNameUsed = true;
  // Keeps retireWorkingFile() from deleting a file the engine is still writing;
  // handleCompressionResult() takes the entry out again.
  m_runningOutputs.append(output);

  // The job can outlive the variant, so the completion holds a guarded pointer and tests it on the
  // main thread before use.
  QPointer<CompressedPDFFile> self(this);
  engine::PDFCompressor::shared().compress(
      original->tmpFilePath(), output, original->userPassword(), original->ownerPassword(),
      profile->currentValuesForCommittedKeys(), original->fileModificationDate().value_or(QDateTime()),
      original->fileCreationDate(), engine::Execution::Asynchronous,
      [self, job, output](const std::optional<engine::EngineError>& error) {
        // Called on the engine's queue or on the main thread; the variant continues on the
        // main thread, half a second later.
        platform::MainQueue::after(kResultDelaySeconds, [self, job, output, error] {
          if (!self) {
            // The variant went away with its original: the result has no one to go to.
            platform::log(QStringLiteral("Cancel old compression"));
            QFile::remove(output);
            return;
          }
          self->handleCompressionResult(job, output, error);
        });
      });
}

void CompressedPDFFile::handleCompressionResult(quint64 job, const QString& outputPath,
                                                const std::optional<engine::EngineError>& error) {
  // The job has ended whatever its result, so its file no longer counts as being written, even if
  // the result is dropped below.
  m_runningOutputs.removeOne(outputPath);
  OriginalPDFFile* original = m_originalFile;
  // Any one of these conditions makes the result unusable. If job 3 is replaced by job 4, the
  // report of 3 no longer matches m_currentJob and leaves the state of 4 untouched.
  const bool stale = job != m_currentJob || m_oldTmpFileURLs.contains(QUrl::fromLocalFile(outputPath)) ||
                     !original || original->hasBeenDeleted() || m_compressionHasBeenStopped || m_detached;
  if (stale) {
    platform::log(QStringLiteral("Cancel old compression"));
    // The output is deleted unless it is the file the variant currently works with.
    if (!hasTmpFileURL() || outputPath != tmpFilePath()) QFile::remove(outputPath);
    return;
  }
  m_currentJob = 0;
  evaluateCompressionResult(error);
}

// Judges the finished file by its size, not just by the engine's error, and decides whether
// another profile gets a try.
void CompressedPDFFile::evaluateCompressionResult(const std::optional<engine::EngineError>& error) {
  OriginalPDFFile* original = m_originalFile;
  // The engine has written the file since these values were cached, so both go before fileSize()
  // is read for the judgement.
  setCachedDocument(nullptr);
  dropCachedFileSize();
  Q_EMIT resultChanged();
  const qint64 compressed = fileSize();
  const qint64 size = original ? original->fileSize() : 0;
  // The result must be strictly smaller: 800 bytes from 1000 is a success, while 1000 from 1000 is
  // a failure even without an error.
  if (!error && compressed > 0 && size > 0 && compressed < size) {
    setState(CompressionState::successful);
    return;
  }
  setState(CompressionState::failed);
  if (!original) return;
  original->countFailedAttempt();
  const Settings settings;
  if (!settings.AutomaticallyCompressFilesWithDefaultProfile()) return;
  // With a setting of 2, the next profile is still tried at a count of 2 but no longer at 3. The
  // failure is counted first, so this one is meant to be part of the number.
  if (settings.NumberOfProfilesToTryAfterFailedCompression() <
      original->numberOfCompressenAttemptsWithDefaultProfile())
    return;
  tryNextProfile();
}

// Picks the profile that follows this one in the order of fetchProfiles(). The search ends at the
// last profile and does not wrap round, so a series of failures comes to an end.
void CompressedPDFFile::tryNextProfile() {
  platform::log(QStringLiteral("Compression Failed, try next profile from list"));
  OriginalPDFFile* original = m_originalFile;
  CompressionProfile* profile = m_compressionProfile.data();
  ProfileStoreContext* context = profile ? profile->context() : nullptr;
  if (!original || !context) {
    platform::log(QStringLiteral("WARNING: #nxP8rof - The compression profile is no longer stored."));
    return;
  }
  const QList<CompressionProfile*> profiles = context->fetchProfiles();
  const qsizetype index = profiles.indexOf(profile);
  if (index < 0) {
    platform::log(QStringLiteral("WARNING: #nxP8rof - The compression profile is no longer stored."));
    return;
  }
  if (index == profiles.size() - 1) {
    platform::log(QStringLiteral("No more profiles available"));
    return;
  }
  CompressedPDFFile* next = original->compressedFile(profiles[index + 1]);
  if (!next) {
    platform::log(QStringLiteral("WARNING: #nxP9var - The next compression profile has no variant yet."));
    return;
  }
  // This method only selects the variant; it does not call start() on it.
  original->setSelectedCompressedFile(next);
}

void CompressedPDFFile::applyOriginalAttributes() {
  OriginalPDFFile* original = m_originalFile;
  if (!original) return;
  // The platform has no hidden-extension attribute to copy; the tags are the Finder-tag stand-in.
  const QString path = tmpFilePath();
  const QStringList tags = original->fileTagValues();
  // A failure to write the tags is only logged, and the compression still counts as successful.
  const platform::Result<> tagged = platform::writeTags(path, tags);
  if (!tagged) {
    platform::log(QStringLiteral("ERROR: #c4MMD§6s ") + tagged.error + QStringLiteral(" - ") + path +
                  QStringLiteral(" - ") + QStringLiteral("[") + tags.join(QStringLiteral(", ")) +
                  QStringLiteral("]"));
  }
}

void CompressedPDFFile::updateStatusImage() {
  OriginalPDFFile* original = m_originalFile;
  if (!original || m_detached) return;
  // The original has one status picture, and it belongs to the best variant, or to the selected
  // one while there is no best. Updates from other variants are ignored so that they do not
  // overwrite it.
  CompressedPDFFile* shown =
      original->bestCompressedFile() ? original->bestCompressedFile() : original->selectedCompressedFile();
  if (!shown || shown != this) return;
  if (m_state == CompressionState::failed || m_state == CompressionState::successful) {
    // A reduction of 0.08 gives the partial mark and 0.25 the full one. A failed variant whose
    // file is not smaller has a value of 0 and so gets the partial mark.
    original->setBestCompressedFileStatusImage(percentValue() < kGoodReduction
                                                   ? StatusImage::NSStatusPartiallyAvailable
                                                   : StatusImage::NSStatusAvailable);
  } else if (original->m_bestCompressedFileStatusImage != StatusImage::none) {
    original->setBestCompressedFileStatusImage(StatusImage::none);
  }
}

// ---- Texts --------------------------------------------------------------------------------

double CompressedPDFFile::percentValue() const {
  const qint64 compressed = fileSize();
  const qint64 size = m_originalFile ? m_originalFile->fileSize() : 0;
  // The share saved, between 0 and 1: 250 bytes from 1000 give 0.75. A missing, empty or larger
  // file gives 0, and the tests also rule out a division by zero.
  if (compressed < size && compressed > 0 && size > 0)
    return 1.0 - static_cast<double>(compressed) / static_cast<double>(size);
  return 0;
}

QString CompressedPDFFile::sizeText() const {
  const qint64 size = fileSize();
  // A size of 0 is shown as a file still being read, not as an empty one.
  return size != 0 ? platform::byteCountString(size) : readingFileText();
}

QString CompressedPDFFile::percentReductionString() const {
  const QString text = platform::percentReduceString(percentValue());
  return text.isEmpty() ? QStringLiteral("0 %") : text;
}

QString CompressedPDFFile::sizeAndReductionString() const {
  return sizeText() + QStringLiteral(", ") + percentReductionString();
}

QString CompressedPDFFile::savedFileSizeString() const {
  const qint64 compressed = fileSize();
  const qint64 size = m_originalFile ? m_originalFile->fileSize() : 0;
  if (compressed == size) return QString(QLatin1String(""));
  const qint64 saved = size - compressed;
  if (saved > 0) return platform::byteCountString(saved);
  // The formatter gets the positive amount and the sign is put in front in the user's locale. A
  // file that grew from 1000 to 1200 bytes shows a minus and the text for 200.
  return QLocale().negativeSign() + platform::byteCountString(-saved);
}

QString CompressedPDFFile::originalToCompressedSizeString() const {
  const QString original = m_originalFile ? m_originalFile->fileSizeString() : QString();
  return original + arrow() + sizeText();
}

QString CompressedPDFFile::menuTitle() const {
  const QString title = m_compressionProfile ? m_compressionProfile->title() : QString();
  // Success is tested first, so the size appears only for a finished result. A new run clears the
  // flag, and the title goes back to the bare profile name.
  if (m_hasBeenSuccessfulyCompressed)
    return title + QStringLiteral(" (") + sizeAndReductionString() + QStringLiteral(")");
  if (m_state == CompressionState::failed) return title + QStringLiteral(" (\u2717)");
  return title;
}

QString CompressedPDFFile::procentualReductionString() const {
  // Without a reduction there is no percent text to report ("0 %" is only the list's filler).
  const QString percent = platform::percentReduceString(percentValue());
  if (percent.isEmpty())
    return QCoreApplication::translate("CompressedPDFFile",
                                       "Could not reduce file size. Try a stronger compression profile.");
  //: Size reduced by 34%
  return QCoreApplication::translate("CompressedPDFFile", "Size reduced by %1").arg(percent);
}

QString CompressedPDFFile::shareText() const {
  // Nothing to share for a file that did not get smaller: the share command offers no text then.
  const QString percent = platform::percentReduceString(percentValue());
  if (percent.isEmpty()) return QString();
  return QCoreApplication::translate(
             "CompressedPDFFile",
             "Just reduced the size of a PDF file by %1 with PDF Vindorax for Linux \U0001F44F")
             .arg(percent) +
         QLatin1Char('\n') + productWebPage();
}

// Copies the result into a folder of its own under the original's file name and hands over the
// URL. Failures found before the copy is queued call the completion directly, before this method
// returns; the others reach it later through the main queue.
void CompressedPDFFile::temporaryFileURLWithOriginalName(
    std::function<void(const QUrl& url, const QString& error)> completion) {
  OriginalPDFFile* original = m_originalFile;
  if (!original) {
    if (completion) completion(QUrl(), QStringLiteral("The variant has no original."));
    return;
  }
  // The folder is kept for later calls, which replace the copy in it, and it is removed with the
  // variant.
  if (m_shareFolder.isEmpty()) m_shareFolder = platform::AppPaths::newTemporaryPath(QString());
  if (m_shareFolder.isEmpty()) {
    if (completion) completion(QUrl(), QStringLiteral("The temporary folder could not be made."));
    return;
  }
  // The paths are worked out here and captured as copies, so the worker does not need the variant,
  // which may be deleted while the copy is being made.
  const QString folder = m_shareFolder;
  const QString target = QDir(folder).filePath(QFileInfo(original->url().toLocalFile()).fileName());
  const QString source = tmpFilePath();
  QPointer<CompressedPDFFile> self(this);
  sharedFileOperationQueue()->start([self, folder, source, target, completion = std::move(completion)] {
    // Each call copies under a passing name of its own and renames that over the previous copy,
    // so two calls in quick succession never disturb each other, and a reader of the previous
    // copy keeps a whole file.
    const QString part = QDir(folder).filePath(
        QStringLiteral(".") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part"));
    // The steps form a chain in which the first failure sets the error and skips the rest. If the
    // direct rename fails, the old copy is removed first, because QFile::rename() does not replace
    // an existing file.
    QString error;
    if (!QDir().mkpath(folder)) {
      error = QStringLiteral("The folder ") + folder + QStringLiteral(" could not be made.");
    } else if (const platform::Result<> copied = platform::copyKeepingDates(source, part); !copied) {
      error = copied.error;
    } else if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0 &&
               !((!QFileInfo::exists(target) || QFile::remove(target)) && QFile::rename(part, target))) {
      error = QStringLiteral("The previous copy ") + target + QStringLiteral(" could not be replaced.");
      // With both renames failed, the passing copy has no further use.
      QFile::remove(part);
    }
    platform::MainQueue::async([self, folder, target, error, completion] {
      // The destructor may have removed the folder before mkpath() made it again, so it has to be
      // deleted once more here.
      if (!self) QDir(folder).removeRecursively();  // the variant went away meanwhile
      if (!error.isEmpty()) platform::log(QStringLiteral("ERROR: #shr5Cpy - ") + error);
      if (completion)
        completion(error.isEmpty() && self ? QUrl::fromLocalFile(target) : QUrl(),
                   self ? error : QStringLiteral("The variant was removed."));
    });
  });
}

}  // namespace model
