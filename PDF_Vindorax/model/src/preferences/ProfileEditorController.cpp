/*
 * Keeps the profile editor in step with the selected profile, and turns edited profiles into
 * recompressed files and a saved store. A commit first restarts the variants of the profiles with
 * unsaved changes and then saves the context; it is triggered by the save button, some time after
 * a selection change, or when the editor disappears. A failed save blocks the automatic commits
 * until the context reports a change. The profiles controller must be set before viewDidAppear(),
 * which makes the connections that viewDidDisappear() ends.
 */
#include "model/preferences/ProfileEditorController.h"

#include "model/documents/CompressedPDFFile.h"
#include "model/documents/OriginalPDFFile.h"
#include "model/filelist/FilesArrayController.h"
#include "model/profiles/CompressionProfile.h"
#include "model/profiles/CompressionProfilesArrayController.h"
#include "model/profiles/ProfileStoreContext.h"

#include <platform/Log.h>
#include <platform/MainQueue.h>

namespace model {

ProfileEditorController::ProfileEditorController(CompressionProfilesArrayController* profiles,
                                                 FilesArrayController* files, QObject* parent)
    : QObject(parent), m_files(files) {
  setProfilesController(profiles);
}

ProfileEditorController::~ProfileEditorController() = default;

// Must not run while the editor is visible: the connections in m_whileVisible belong to the
// context of the controller present at that time and are not moved here.
void ProfileEditorController::setProfilesController(CompressionProfilesArrayController* profiles) {
  Q_ASSERT_X(!m_visible, "ProfileEditorController",
             "the profiles controller is set before the editor appears");
  if (m_profiles == profiles) return;
  disconnect(m_shownSelection);
  m_profiles = profiles;
  if (profiles)
    m_shownSelection = connect(profiles, &ExtendedArrayController::selectedObjectsChanged, this,
                               &ProfileEditorController::selectionChanged);
  Q_EMIT shownProfileChanged();
  updateSaveButtonsVisibility();
}

CompressionProfile* ProfileEditorController::shownProfile() const {
  return m_profiles ? m_profiles->firstTargetProfile() : nullptr;
}

QList<OriginalPDFFile*> ProfileEditorController::originals() const {
  return m_files ? m_files->files() : QList<OriginalPDFFile*>();
}

// Does nothing on a second call, or without a profiles controller; in the latter case the editor
// does not count as visible, and viewDidDisappear() has nothing to undo.
void ProfileEditorController::viewDidAppear() {
  if (m_visible || !m_profiles) return;
  m_visible = true;
  ProfileStoreContext* context = m_profiles->context();
  m_whileVisible << connect(context, &ProfileStoreContext::objectsChanged, this, [this] {
    // An edit since a failed save: the next commit tries again.
    m_retryBlocked = false;
    updateSaveButtonsVisibility();
  });
  m_whileVisible << connect(context, &ProfileStoreContext::saved, this,
                            [this] { setSaveButtonsVisible(false); });
  // Edits made before the connections existed sent no signal here, so the buttons are brought up
  // to date once by hand.
  updateSaveButtonsVisibility();
  if (!m_isPartOfPreferences && m_files) {
    m_whileVisible << connect(m_files, &FilesArrayController::selectedCompressedFileStateChanged, this,
                              &ProfileEditorController::followSelectedVariant);
    // The signal reports later changes only; the variant already selected has to be picked up
    // directly.
    followSelectedVariant();
  }
}

void ProfileEditorController::viewDidDisappear() {
  if (!m_visible) return;
  // Still visible here, so the cleared selection schedules its commit too (it finds nothing left).
  if (m_isPartOfPreferences && m_profiles) m_profiles->setSelectedObjects({});
  for (const QMetaObject::Connection& connection : std::as_const(m_whileVisible)) disconnect(connection);
  m_whileVisible.clear();
  m_visible = false;
  // Commits at once, without the delay used for selection changes. The connections are already
  // cut, so this save does not touch the buttons; the next viewDidAppear() updates them.
  recompressChangedProfiles(Trigger::automatic);
}

void ProfileEditorController::selectionChanged() {
  Q_EMIT shownProfileChanged();
  updateSaveButtonsVisibility();
  if (!m_visible) return;
  // Each selection change schedules its own commit and cancels none. After a successful save the
  // later ones find no profile with unsaved changes.
  platform::MainQueue::after(
      EditorDelay::commitAfterSelectionChange, [this] { recompressChangedProfiles(Trigger::automatic); },
      this);
}

void ProfileEditorController::followSelectedVariant() {
  if (!m_files || !m_profiles) return;
  const QList<OriginalPDFFile*> targets = m_files->targetFiles();
  const CompressedPDFFile* variant = targets.isEmpty() ? nullptr : targets.first()->selectedCompressedFile();
  CompressionProfile* profile = variant ? variant->compressionProfile() : nullptr;
  // Without a shown variant (or with one whose profile is gone) the selection stays as it is.
  if (!profile || m_profiles->rowOf(profile) < 0) return;
  // Already the sole selection, so no new selection and no further commit. If the profile is one
  // of several selected, the selection is narrowed to it.
  if (m_profiles->selectedProfiles() == QList<CompressionProfile*>{profile}) return;
  m_profiles->setSelectedObjects({profile});
}

// The variants are restarted before the save because unsaved changes are what marks a profile as
// changed; after a save there would be nothing to go by. It covers all profiles of the controller,
// not just the shown one.
void ProfileEditorController::recompressChangedProfiles(Trigger trigger) {
  if (!m_profiles) return;
  // Without this, each selection change after a failed save would restart the same variants again.
  // The save button gets past it.
  if (trigger == Trigger::automatic && m_retryBlocked) return;
  restartVariantsOfChangedProfiles(originals(), m_profiles->profiles());
  const platform::Result<> saved = m_profiles->context()->save();
  if (saved) {
    m_retryBlocked = false;
    m_failureReported = false;
    return;
  }
  m_retryBlocked = true;
  platform::log(QStringLiteral("ERROR: #pE5svF - The compression profiles could not be saved: ") +
                saved.error);
  // Automatic failures are announced once until a save succeeds. If a first automatic commit
  // fails, saveFailed is sent; after another edit a second failure is just logged, while a failure
  // from the save button is sent again.
  if (trigger == Trigger::saveButton || !m_failureReported) {
    m_failureReported = true;
    Q_EMIT saveFailed(saved.error);
  }
}

// Rolls back the shown profile alone; edits to other profiles stay unsaved and go into the next
// commit.
void ProfileEditorController::cancelChanges() {
  if (CompressionProfile* profile = shownProfile()) m_profiles->context()->rollback(profile);
  updateSaveButtonsVisibility();
}

// Without a shown profile the buttons keep their last state.
void ProfileEditorController::updateSaveButtonsVisibility() {
  if (const CompressionProfile* profile = shownProfile()) setSaveButtonsVisible(profile->hasUnsavedChanges());
}

void ProfileEditorController::setSaveButtonsVisible(bool visible) {
  if (m_saveButtonsVisible == visible) return;
  m_saveButtonsVisible = visible;
  Q_EMIT saveButtonsVisibleChanged(visible);
}

// Returns one entry per original, in the same order. An entry can be null, so callers must test
// it.
QList<CompressedPDFFile*> ProfileEditorController::compressedFiles(const QList<OriginalPDFFile*>& originals,
                                                                   const CompressionProfile* profile) {
  QList<CompressedPDFFile*> variants;
  for (const OriginalPDFFile* original : originals) variants.append(original->compressedFile(profile));
  return variants;
}

QList<CompressedPDFFile*> ProfileEditorController::restartVariantsOfChangedProfiles(
    const QList<OriginalPDFFile*>& originals, const QList<CompressionProfile*>& profiles) {
  QList<CompressedPDFFile*> restarted;
  for (const CompressionProfile* profile : profiles) {
    if (!profile->hasUnsavedChanges()) continue;
    for (CompressedPDFFile* variant : compressedFiles(originals, profile)) {
      if (!variant || variant->state() == CompressionState::passwordProtected) continue;
      platform::log(QStringLiteral("Recompress ") + profile->title() +
                    QStringLiteral(" after compression profile settings have changed."));
      variant->setState(CompressionState::waitingForCompressionToBegin);
      // The state is read back, and the variant is started only if it really is waiting now.
      if (variant->state() == CompressionState::waitingForCompressionToBegin) variant->start();
      restarted.append(variant);
    }
  }
  return restarted;
}

}  // namespace model
