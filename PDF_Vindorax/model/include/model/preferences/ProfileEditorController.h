// What the profile editor does without its widgets: which profile it shows, when its save buttons
// show, committing edits (the variants made with a changed profile compress again, then the store
// is saved) and discarding them.
#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace model {

class CompressedPDFFile;
class CompressionProfile;
class CompressionProfilesArrayController;
class FilesArrayController;
class OriginalPDFFile;

// Delays of the profile editor (seconds).
namespace EditorDelay {
// Pending edits are committed this long after the selected profile changed.
inline constexpr double commitAfterSelectionChange = 0.1;
}  // namespace EditorDelay

// Main thread. The editor shows the first target profile of its profiles controller; the file list
// is the application's (every listed original, not only the selected ones, has its variants
// restarted). Observers are registered from viewDidAppear() to viewDidDisappear(), once each.
class ProfileEditorController : public QObject {
  Q_OBJECT
 public:
  // Who asked for a commit: a failed save is told once for the automatic commits (a selection
  // change, the editor going away) and not tried again until the next edit; the save button
  // always tries and tells.
  enum class Trigger { saveButton, automatic };

  ProfileEditorController(CompressionProfilesArrayController* profiles, FilesArrayController* files,
                          QObject* parent = nullptr);
  ~ProfileEditorController() override;

  CompressionProfilesArrayController* profilesController() const { return m_profiles; }
  // The profiles pane shares its controller with the editor it embeds.
  void setProfilesController(CompressionProfilesArrayController* profiles);
  // True inside the settings window; false in the main window, where the editor follows the
  // profile of the variant shown for the selected file.
  bool isPartOfPreferences() const { return m_isPartOfPreferences; }
  void setIsPartOfPreferences(bool part) { m_isPartOfPreferences = part; }

  // The profile the editor shows: the first target of the profiles controller, or none.
  CompressionProfile* shownProfile() const;
  // True while the shown profile has unsaved setting changes (a title alone does not count).
  bool saveButtonsVisible() const { return m_saveButtonsVisible; }

  void viewDidAppear();
  void viewDidDisappear();

  // Restarts every listed variant of each changed profile (restartVariantsOfChangedProfiles())
  // and saves the store, also when nothing changed.
  void recompressChangedProfiles(Trigger trigger = Trigger::automatic);
  // Sets the shown profile back to its last saved values; other profiles' edits, insertions and
  // deletions stay pending. Nothing is recompressed.
  void cancelChanges();
  void updateSaveButtonsVisibility();

  // For each original (in order) its variant for profile, or nullptr where it has none.
  static QList<CompressedPDFFile*> compressedFiles(const QList<OriginalPDFFile*>& originals,
                                                   const CompressionProfile* profile);
  // For each profile with unsaved changes, in order, and each original in order: the variant for
  // it is set back to waiting (a running job is abandoned) and started again with the profile's
  // current values, one log line each. Variants waiting for a password are left alone: starting
  // them would run without the password. Returns the restarted variants.
  static QList<CompressedPDFFile*> restartVariantsOfChangedProfiles(
      const QList<OriginalPDFFile*>& originals, const QList<CompressionProfile*>& profiles);

 Q_SIGNALS:
  void saveButtonsVisibleChanged(bool visible);
  // The selection of the profiles controller changed (or the controller was replaced).
  void shownProfileChanged();
  // The store could not be saved; message is for the user.
  void saveFailed(const QString& message);

 private:
  void selectionChanged();
  void followSelectedVariant();
  void setSaveButtonsVisible(bool visible);
  QList<OriginalPDFFile*> originals() const;

  QPointer<CompressionProfilesArrayController> m_profiles;
  QPointer<FilesArrayController> m_files;
  bool m_isPartOfPreferences = false;
  bool m_saveButtonsVisible = false;
  bool m_visible = false;
  // An automatic commit failed to save; the next edit or the save button tries again.
  bool m_retryBlocked = false;
  bool m_failureReported = false;
  QMetaObject::Connection m_shownSelection;
  QList<QMetaObject::Connection> m_whileVisible;
};

}  // namespace model
