// The pane's installs, and the workflow version they record.
#include "automation/AutomationInstaller.h"

#include <action/WorkflowFile.h>
#include <model/settings/Settings.h>

#include <QDir>

namespace automation {

// Members are initialised in the order the class declares them, so m_host has to stay declared
// before m_entries and m_folderAction, which are built from it.
AutomationInstaller::AutomationInstaller(const QString& programsFolder, platform::UserDefaults& defaults,
                                         FolderActionInstaller::Launcher launcher)
    : m_defaults(defaults),
      m_host(QDir(programsFolder).filePath(QStringLiteral("pdf-vindorax-action"))),
      m_entries(m_host, action::WorkflowFile::quickActionPath()),
      m_folderAction(m_host, action::WorkflowFile::folderActionPath(), std::move(launcher)),
      m_link(QDir(programsFolder).filePath(QStringLiteral("pdvx"))) {}

QList<InstallOutcome> AutomationInstaller::installQuickActionWorkflow(Overwrite overwrite) {
  QList<InstallOutcome> outcomes;
  const QString workflow = action::WorkflowFile::quickActionPath();
  const platform::Result<> written = action::WorkflowFile::writeDefaultsUnlessSaved(workflow);
  // Without a workflow the entries would have nothing to run, so a failed write ends the install
  // here, with itself as the only outcome.
  if (!written) return {{workflow, InstallOutcome::Result::Failed, written.error}};
  outcomes += m_entries.install(overwrite);
  recordVersionIf(outcomes);
  return outcomes;
}

QList<InstallOutcome> AutomationInstaller::removeQuickAction(Overwrite overwrite) {
  // The recorded version stays as it is; removing does not reset it.
  return m_entries.remove(overwrite);
}

QList<InstallOutcome> AutomationInstaller::installFolderActionWorkflow(const QString& folder,
                                                                       Overwrite overwrite) {
  // The folder action's installer writes its own workflow, so there is no separate step for it as
  // in the Quick Action's install.
  const QList<InstallOutcome> outcomes = m_folderAction.install(folder, overwrite);
  recordVersionIf(outcomes);
  return outcomes;
}

QList<InstallOutcome> AutomationInstaller::removeFolderAction(Overwrite overwrite) {
  return m_folderAction.remove(overwrite);
}

qint64 AutomationInstaller::installedWorkflowVersion() const {
  return model::Settings(m_defaults).InstalledPDFVindoraxWorkflowVersion();
}

void AutomationInstaller::recordVersionIf(const QList<InstallOutcome>& outcomes) {
  // A single outcome that failed or needs confirmation keeps the old version: with three entries
  // written and one edited by the user, nothing is recorded until a later install completes. Both
  // actions share this one number.
  if (!allDone(outcomes)) return;
  model::Settings settings(m_defaults);
  settings.setInstalledPDFVindoraxWorkflowVersion(currentPDFVindoraxWorkflowVersion);
  // The folder grant of earlier versions is not needed by the installed workflows.
  settings.setGrantAccessBookmarkURL(QUrl());
}

}  // namespace automation
