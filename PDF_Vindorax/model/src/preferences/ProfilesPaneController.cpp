/*
 * Carries out the actions of the profiles pane on the current selection and tells when the buttons
 * may need a new state. The actions change profiles through the store context of the profiles
 * controller and report done, refused or failed as a PaneOutcome. Adding, duplicating, moving and
 * resetting also save the context here. An action without anything to work on returns before it
 * changes the store, and the rule that one profile must stay is enforced in the removal itself as
 * well as in its button state.
 */
#include "model/preferences/ProfilesPaneController.h"

#include "model/profiles/CompressionProfile.h"
#include "model/profiles/CompressionProfilesArrayController.h"
#include "model/profiles/ProfileFile.h"
#include "model/profiles/ProfileStoreContext.h"

#include <platform/Log.h>
#include <platform/NotificationCenter.h>

#include <QCoreApplication>

namespace model {

namespace {

// Must be called before the profile is deleted, so that observers receive a profile they can still
// use.
void announceDeletion(CompressionProfile* profile) {
  platform::NotificationCenter::defaultCenter().post(
      QString::fromLatin1(CompressionProfileWillBeDeletedNotification), profile);
}

}  // namespace

ProfilesPaneController::ProfilesPaneController(CompressionProfilesArrayController* profiles, QObject* parent)
    : QObject(parent), m_profiles(profiles) {
  Q_ASSERT(profiles);
  // The button states depend on the number and order of rows as well as on the selection, so both
  // signals lead to the same announcement.
  connect(profiles, &ExtendedArrayController::arrangedObjectsChanged, this,
          &ProfilesPaneController::buttonStatesChanged);
  connect(profiles, &ExtendedArrayController::selectedObjectsChanged, this,
          &ProfilesPaneController::buttonStatesChanged);
}

ProfileStoreContext* ProfilesPaneController::context() const {
  return m_profiles->context();
}

// Rows count from 0; -1 means there is no target, and both move checks rely on that.
int ProfilesPaneController::firstTargetRow() const {
  const CompressionProfile* target = m_profiles->firstTargetProfile();
  return target ? m_profiles->rowOf(target) : -1;
}

bool ProfilesPaneController::canMoveUp() const {
  return firstTargetRow() > 0;
}

// The lower bound is needed because -1 would pass the second test. With three rows, rows 0 and 1
// can move down and row 2 cannot.
bool ProfilesPaneController::canMoveDown() const {
  const int row = firstTargetRow();
  return row >= 0 && row < m_profiles->rowCount() - 1;
}

// At least one profile has to remain: of three rows, one or two may be removed, but not three.
bool ProfilesPaneController::canRemove() const {
  const qsizetype selected = m_profiles->selectedObjects().size();
  return selected > 0 && selected < m_profiles->rowCount();
}

bool ProfilesPaneController::canExport() const {
  return hasSelection();
}

bool ProfilesPaneController::hasSelection() const {
  return !m_profiles->selectedObjects().isEmpty();
}

// Saves what an action has just changed and turns the result into its outcome. A failed save is
// logged with the name of the action, and the changes stay in the context, as nothing is rolled
// back here.
PaneOutcome ProfilesPaneController::saveAfter(const char* what) {
  const platform::Result<> saved = context()->save();
  if (saved) return PaneOutcome::done();
  platform::log(QStringLiteral("ERROR: #dP4svA - The compression profiles could not be saved after ") +
                QLatin1String(what) + QStringLiteral(": ") + saved.error);
  return PaneOutcome::failed(saved.error);
}

PaneOutcome ProfilesPaneController::duplicateSelectedProfiles() {
  const QList<CompressionProfile*> targets = m_profiles->targetProfiles();
  if (targets.isEmpty()) return PaneOutcome::done();
  const QList<CompressionProfile*> copies = duplicateProfiles(*context(), targets);
  // The copies become the selection before the save, so the pane shows them even if saving fails.
  // The iterators convert the list to the element type the controller expects.
  m_profiles->setSelectedObjects({copies.cbegin(), copies.cend()});
  return saveAfter("duplicating");
}

PaneOutcome ProfilesPaneController::addCompressionProfile() {
  //: untitled compression profile
  const QString title =
      QCoreApplication::translate("CompressionProfilesPreferencesViewController", "untitled");
  CompressionProfile* profile = createProfile(title, true, false, 1000, *context(), 0.6f, 150.0f);
  m_profiles->setSelectedObjects({profile});
  return saveAfter("adding a profile");
}

PaneOutcome ProfilesPaneController::removeCompressionProfile() {
  // A list of its own, so deleting profiles in the loop below cannot alter what is being iterated,
  // even if the controller's selection shrinks.
  const QList<CompressionProfile*> selected = m_profiles->selectedProfiles();
  if (selected.isEmpty()) return PaneOutcome::done();
  // Tests the same limit as canRemove(), so a call that does not come from an enabled button is
  // refused too. Nothing has been deleted at this point, so a refusal leaves the whole selection
  // in place.
  if (selected.size() >= m_profiles->rowCount()) {
    platform::log(
        QStringLiteral("WARNING: #rm1Stay - Not removing every compression profile: one must stay."));
    return PaneOutcome::refused(QStringLiteral("one profile must stay"));
  }
  for (CompressionProfile* profile : selected) {
    announceDeletion(profile);
    context()->deleteProfile(profile);
  }
  return PaneOutcome::done();
}

PaneOutcome ProfilesPaneController::moveSelectedProfile(MoveDirection direction) {
  CompressionProfile* target = m_profiles->firstTargetProfile();
  if (!target) {
    platform::log(QStringLiteral("WARNING: #4z23tE"));
    return PaneOutcome::refused(QStringLiteral("no profile to move"));
  }
  moveProfile(*context(), target, direction);
  // Sent before the save, so the moved row is scrolled into view whether or not the new order
  // could be stored.
  Q_EMIT m_profiles->scrollToSelectionRequested();
  const platform::Result<> saved = context()->save();
  if (saved) return PaneOutcome::done();
  // A failed move is only logged: the new order stays and is stored by the next save.
  platform::log(QStringLiteral("ERROR: #sh<e4§yzögg; Unable to fetch CompressionProfile or save new rank. ") +
                saved.error);
  return PaneOutcome::done();
}

// Does not go through removeCompressionProfile(), which would refuse to delete every profile.
// Deletions and new profiles are covered by the one save at the end, so no save happens here while
// the store is empty.
PaneOutcome ProfilesPaneController::resetCompressionProfiles() {
  // Deleted first, so the factory profiles get the ranks and order of a fresh store.
  for (CompressionProfile* profile : context()->fetchProfiles()) {
    // The same announcement as for a single removal, so observers let go of each profile before it
    // is deleted.
    announceDeletion(profile);
    context()->deleteProfile(profile);
  }
  insertFactoryProfiles(*context());
  return saveAfter("resetting to the factory profiles");
}

QList<QVariantMap> ProfilesPaneController::exportDictionaries() const {
  QList<QVariantMap> dictionaries;
  for (const CompressionProfile* profile : m_profiles->selectedProfiles())
    dictionaries.append(profileFileDictionary(*profile));
  return dictionaries;
}

// An empty selection is refused before the path is touched, so an existing file there is not
// replaced by an empty export.
PaneOutcome ProfilesPaneController::exportCompressionProfiles(const QString& path) const {
  const QList<QVariantMap> dictionaries = exportDictionaries();
  if (dictionaries.isEmpty()) return PaneOutcome::refused(QStringLiteral("no profile selected"));
  const platform::Result<> written = writeProfileFile(path, dictionaries);
  return written ? PaneOutcome::done() : PaneOutcome::failed(written.error);
}

// An empty list of paths counts as done, not as an error. Otherwise all paths go to
// importProfiles() in one call, and a failure is logged and its text handed on to the pane.
PaneOutcome ProfilesPaneController::importCompressionProfiles(const QStringList& paths) {
  if (paths.isEmpty()) return PaneOutcome::done();
  const auto imported = importProfiles(paths, *context());
  if (imported) return PaneOutcome::done();
  platform::log(QStringLiteral("Error: #eIUE§j - ") + imported.error);
  return PaneOutcome::failed(imported.error);
}

}  // namespace model
