// The commands of the profiles pane without its widgets: duplicate, add, remove, move, reset to
// the factory profiles, export to and import from profile files, and when each can run.
#pragma once

#include "model/profiles/ProfileStore.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace model {

class CompressionProfile;
class CompressionProfilesArrayController;
class ProfileStoreContext;

// How a command of the pane ended.
struct PaneOutcome {
  enum class Status {
    done,     // it ran (also when there was nothing to do)
    refused,  // it did not run: the pane beeps
    failed,   // it ran but failed: message is for the user
  };
  Status status = Status::done;
  QString message;

  static PaneOutcome done() { return {}; }
  static PaneOutcome refused(QString why) { return {Status::refused, std::move(why)}; }
  static PaneOutcome failed(QString message) { return {Status::failed, std::move(message)}; }
  bool ok() const { return status == Status::done; }
};

// Main thread. Works on the profiles controller that the pane's table and its editor share:
// duplicate and move on its targets (the selection, or the clicked row alone), remove and export
// on its selection. The ranks and the factory profiles follow the store's rules (ProfileStore.h).
class ProfilesPaneController : public QObject {
  Q_OBJECT
 public:
  explicit ProfilesPaneController(CompressionProfilesArrayController* profiles, QObject* parent = nullptr);

  CompressionProfilesArrayController* profilesController() const { return m_profiles; }

  // The button states: by position in the list (ranks can have gaps after a duplicate, an import
  // or a removal). Remove needs a selection that leaves at least one profile.
  bool canMoveUp() const;
  bool canMoveDown() const;
  bool canRemove() const;
  bool canExport() const;
  // The editor is shown while a profile is selected.
  bool hasSelection() const;

  // Copies of the targets (rank 999, "… copy"), selected, then saved.
  PaneOutcome duplicateSelectedProfiles();
  // "untitled" (quality 0.6, 150 dpi, metadata stripped) after every profile ranked below 1000,
  // selected, then saved.
  PaneOutcome addCompressionProfile();
  // Posts "CompressionProfileWillBeDeletedNotification" before each deletion; refused when the
  // selection holds every profile (one must stay). Saved by the next save of the store.
  PaneOutcome removeCompressionProfile();
  // Trades the first target with its neighbour (ranks 0 ... n-1), then saves; refused without a
  // target ("WARNING: #4z23tE").
  PaneOutcome moveSelectedProfile(MoveDirection direction);
  // Leaves exactly the factory profiles in their fresh-store order: every earlier profile is
  // announced and deleted, the factory profiles are inserted, and all of it is saved at once.
  PaneOutcome resetCompressionProfiles();

  // The dictionaries an export of the selection writes, in selection order: every attribute with
  // its current value (pending edits included), the title as shown.
  QList<QVariantMap> exportDictionaries() const;
  // Writes exportDictionaries() to path through a temporary file, so a failed export keeps the
  // file that was there. Refused without a selection.
  PaneOutcome exportCompressionProfiles(const QString& path) const;
  // importProfiles() of the files; errors are logged ("Error: #eIUE§j - ") and returned. The new
  // profiles are not selected.
  PaneOutcome importCompressionProfiles(const QStringList& paths);

 Q_SIGNALS:
  // The list or its selection changed: the button states may differ.
  void buttonStatesChanged();

 private:
  int firstTargetRow() const;
  ProfileStoreContext* context() const;
  PaneOutcome saveAfter(const char* what);

  QPointer<CompressionProfilesArrayController> m_profiles;
};

}  // namespace model
