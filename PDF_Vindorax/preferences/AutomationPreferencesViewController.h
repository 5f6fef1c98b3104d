// The settings window's Automation tab: installs and removes the Quick Action's file-manager
// entries, the Folder Action and the command-line link, edits the two workflows' parameters, and
// tells how scripts reach the actions.
#pragma once

#include <automation/AutomationInstaller.h>

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace shell {
class Prompter;
}

namespace preferences {

class AutomationPreferencesViewController : public QWidget {
  Q_OBJECT
 public:
  // installer: what the pane installs (the programs beside this one when none is given);
  // prompter: its alerts and panels (the application's when none is given). Main thread.
  explicit AutomationPreferencesViewController(
      std::unique_ptr<automation::AutomationInstaller> installer = {}, shell::Prompter* prompter = nullptr,
      QWidget* parent = nullptr);
  ~AutomationPreferencesViewController() override;

  // The tab's identifier, which the settings window selects tabs by.
  static constexpr char identifier[] = "AutomationSettings";

  // The version of the workflows this build installs.
  static constexpr qint64 currentPDFVindoraxWorkflowVersion =
      automation::AutomationInstaller::currentPDFVindoraxWorkflowVersion;

  // The actions of the pane's buttons.
  void installQuickAction();
  void removeQuickAction();
  void installFolderAction();
  void removeFolderAction();
  // Shows the action's option pages for a workflow and saves them when the user does.
  void editSettings(const QString& workflowPath);
  void installCommandLineTool();
  void removeCommandLineTool();
  void revealCommandLineTool();
  void showCommandLineHelp();

  // The buttons and texts follow what is installed now.
  void updateSections();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void installQuickActionWith(automation::Overwrite overwrite);
  void installFolderActionWith(const QString& folder, automation::Overwrite overwrite);
  // Shows what did not go through: asks before replacing edited or foreign files (confirmed then
  // repeats the step), reports failures.
  void report(const QList<automation::InstallOutcome>& outcomes, const std::function<void()>& confirmed);
  void alert(const QString& message, const QString& informative, bool warning);

  std::unique_ptr<automation::AutomationInstaller> m_installer;
  shell::Prompter* m_prompter;
  std::unique_ptr<shell::Prompter> m_ownPrompter;

  QScrollArea* scrollView;
  QWidget* automationsStackView;
  QWidget* quickActionView;
  QWidget* folderActionView;
  QWidget* shortcutsView;
  QWidget* commandLineToolView;
  QToolButton* quickActionIconButton;
  QToolButton* fodlerActionIconButton;  // sic, as the settings window has always named it
  QToolButton* shortcutsActionButton;
  QToolButton* commandLineToolButton;
  QPushButton* installQuickActionButton;
  QPushButton* editInstalledQuickActionButton;
  QPushButton* removeQuickActionButton;
  QLabel* quickActionStatus;
  QPushButton* installFolderActionButton;
  QPushButton* editFolderActionButton;
  QPushButton* removeFolderActionButton;
  QLabel* folderActionStatus;
  QLabel* commandLineToolDescriptionText;
  QPushButton* installCommandLineToolButton;
  QPushButton* removeCommandLineToolButton;
  QLabel* commandLineToolStatus;
};

}  // namespace preferences
