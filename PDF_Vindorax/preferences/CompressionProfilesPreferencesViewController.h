// The profiles pane: the stored compression profiles in rank order with buttons to duplicate,
// add, remove, move, reset, export and import them, and the embedded profile editor for the one
// selected.
#pragma once

#include "shell/PDFVindoraxViewController.h"

#include <model/preferences/ProfilesPaneController.h>
#include <model/profiles/CompressionProfilesArrayController.h>

#include <QPointer>

class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;
class QPushButton;

namespace preferences {

class CompressionProfileSettingsViewController;

// Main thread; made once with the settings window. The list and the editor share one profiles
// controller, so the editor shows the profile selected in the list. The commands are
// model::ProfilesPaneController's; this pane adds the panels, the messages and the beeps.
class CompressionProfilesPreferencesViewController : public shell::PDFVindoraxViewController {
  Q_OBJECT
 public:
  static constexpr char identifier[] = "CompressionProfiles";

  explicit CompressionProfilesPreferencesViewController(QWidget* parent = nullptr);
  ~CompressionProfilesPreferencesViewController() override;

  model::CompressionProfilesArrayController* compressionProfilesArrayController();
  model::ProfilesPaneController* paneController();
  CompressionProfileSettingsViewController* profileSettings() const { return m_editor; }
  QListView* tableView() const { return m_tableView; }
  QStackedWidget* profileSettingsContainerView() const { return m_container; }
  QToolButton* moveUpButton() const { return m_moveUp; }
  QToolButton* moveDownButton() const { return m_moveDown; }
  QToolButton* deleteButton() const { return m_delete; }

  // Actions.
  void duplicateSelectedProfiles();
  void addCompressionProfile();
  void removeCompressionProfile();
  void moveProfileUp();
  void moveProfileDown();
  void resetCompressionProfiles();
  void exportCompressionProfile();
  void importCompressionProfile();
  void updateProfileButtons();

 protected:
  void viewDidAppear() override;
  void viewDidDisappear() override;

 private:
  QToolButton* toolButton(const char* icon, const QString& text, const QString& name);
  void tableViewSelectionDidChange();
  // Tells the user of a failure; beeps when the command was refused.
  void report(const model::PaneOutcome& outcome, const QString& failureMessage);

  QPointer<model::CompressionProfilesArrayController> m_profiles;
  model::ProfilesPaneController* m_pane = nullptr;
  QListView* m_tableView;
  QStackedWidget* m_container;
  CompressionProfileSettingsViewController* m_editor;
  QToolButton* m_add;
  QToolButton* m_delete;
  QToolButton* m_duplicate;
  QToolButton* m_moveUp;
  QToolButton* m_moveDown;
  QPushButton* m_reset;
  QPushButton* m_export;
  QPushButton* m_import;
  QMenu* m_contextMenu;
  int m_clickedRow = -1;
};

}  // namespace preferences
