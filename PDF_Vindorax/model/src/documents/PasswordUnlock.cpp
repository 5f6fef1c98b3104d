/*
 * Checks a password against an original's working copy and, if it fits, lifts the matching
 * protection and sets the variants waiting again. The request starts on the main thread, reads the
 * document on the shared file queue and returns to the main thread, where the file's flags and
 * variants are changed. A file with both protections goes through this twice, owner password
 * first, and compression restarts only after the second.
 */
#include "model/documents/PasswordUnlock.h"

#include "model/documents/CompressedPDFFile.h"
#include "model/documents/OriginalPDFFile.h"
#include "model/settings/Settings.h"

#include <engine/DocumentFacts.h>

#include <platform/Log.h>
#include <platform/MainQueue.h>

#include <QPointer>
#include <QThreadPool>

namespace model {

namespace {

// One missing permission is enough to count as restricted, the same test that marks an original as
// owner protected at intake.
bool allowsChanges(const engine::DocumentFacts& facts) {
  return facts.allowsCopying && facts.allowsPrinting && facts.allowsCommenting;
}

// Every variant waits again; with automatic compression on, the selected one starts.
void restartCompression(OriginalPDFFile& file) {
  QList<CompressedPDFFile*> variants = file.compressedFiles();
  // The selected variant can be one that is not stored in the list, as when its profile was made
  // for an empty store.
  if (CompressedPDFFile* selected = file.selectedCompressedFile(); selected && !variants.contains(selected))
    variants.append(selected);
  for (CompressedPDFFile* variant : variants)
    variant->setState(CompressionState::waitingForCompressionToBegin);
  // The thumbnail made at intake had no password to open the document with.
  file.loadIcon();
  if (!Settings().AutomaticallyCompressFilesWithDefaultProfile()) return;
  if (CompressedPDFFile* selected = file.selectedCompressedFile()) selected->start();
}

void failVariants(OriginalPDFFile& file, const QString& reason) {
  platform::log(QStringLiteral("ERROR: #unl4Opn - The working copy of ") + file.url().toLocalFile() +
                QStringLiteral(" could not be opened: ") + reason);
  QList<CompressedPDFFile*> variants = file.compressedFiles();
  if (CompressedPDFFile* selected = file.selectedCompressedFile(); selected && !variants.contains(selected))
    variants.append(selected);
  // Variants in other states keep them; only those held back by the password fail.
  for (CompressedPDFFile* variant : variants)
    if (variant->state() == CompressionState::passwordProtected) variant->setState(CompressionState::failed);
}

UnlockOutcome apply(OriginalPDFFile& file, PasswordKind kind, const QString& password,
                    const engine::DocumentFacts& facts) {
  // Another check answered first and moved the original on.
  if (passwordAsked(file) != kind) return UnlockOutcome::nothingToUnlock;
  // A locked document is readable but needs another password, so it must not fail the variants.
  const bool unreadable = !facts.opened && !facts.isLocked;
  if (unreadable) {
    failVariants(file, facts.error);
    return UnlockOutcome::couldNotOpen;
  }
  if (kind == PasswordKind::owner) {
    // Only the owner password lifts the restrictions; the open password opens but keeps them.
    if (!facts.opened || !allowsChanges(facts)) return UnlockOutcome::wrongPassword;
    // With this flag cleared, the next passwordAsked() moves on to the user password if that is
    // still set.
    file.setIsOwnerPasswordProtected(false);
    file.setOwnerPassword(password);
    // The variants stay untouched here, since the document still needs its user password.
    if (file.isUserPasswordProtected()) return UnlockOutcome::userPasswordNeeded;
  } else {
    if (!facts.opened) return UnlockOutcome::wrongPassword;
    file.setIsUserPasswordProtected(false);
    file.setUserPassword(password);
  }
  restartCompression(file);
  return UnlockOutcome::unlocked;
}

}  // namespace

PasswordKind passwordAsked(const OriginalPDFFile& file) {
  if (file.isOwnerPasswordProtected()) return PasswordKind::owner;
  if (file.isUserPasswordProtected()) return PasswordKind::user;
  return PasswordKind::none;
}

// The completion runs at once when no password is needed, otherwise later on the main thread. A
// null file returns without calling it.
void unlockFile(OriginalPDFFile* file, const QString& password,
                std::function<void(UnlockOutcome)> completion) {
  Q_ASSERT(platform::MainQueue::isMainThread());
  if (!file) return;
  // Remembered so that apply() can tell whether another check has changed the file's protection in
  // the meantime.
  const PasswordKind kind = passwordAsked(*file);
  if (kind == PasswordKind::none) {
    if (completion) completion(UnlockOutcome::nothingToUnlock);
    return;
  }
  const QString path = file->tmpFilePath();
  QPointer<OriginalPDFFile> self(file);
  OriginalPDFFile::sharedFileOperationQueue()->start([self, path, password, kind, completion] {
    const std::shared_ptr<const engine::DocumentFacts> facts = engine::readDocumentFacts(path, password);
    platform::MainQueue::async([self, password, kind, facts, completion] {
      // The original may be deleted during the reading; the completion still gets an answer.
      const UnlockOutcome outcome =
          self ? apply(*self, kind, password, *facts) : UnlockOutcome::nothingToUnlock;
      if (completion) completion(outcome);
    });
  });
}

}  // namespace model
