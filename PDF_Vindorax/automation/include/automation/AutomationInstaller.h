// What the automation pane installs and removes: the Quick Action (its workflow and the
// file-manager entries), the Folder Action and the command-line link, and the version of the
// workflows the user installed, recorded only when an install succeeded.
#pragma once

#include "automation/CommandLineToolLink.h"
#include "automation/FileManagerEntries.h"
#include "automation/FolderActionInstaller.h"

#include <platform/UserDefaults.h>

namespace automation {

class AutomationInstaller {
 public:
  // The version of the workflows this build installs.
  static constexpr qint64 currentPDFVindoraxWorkflowVersion = 2;

  // programsFolder: where pdf-vindorax-action and pdvx are (the application's own folder).
  explicit AutomationInstaller(const QString& programsFolder,
                               platform::UserDefaults& defaults = platform::UserDefaults::standard(),
                               FolderActionInstaller::Launcher launcher = {});

  QString actionHost() const { return m_host; }
  const FileManagerEntries& quickActionEntries() const { return m_entries; }
  const FolderActionInstaller& folderAction() const { return m_folderAction; }
  const CommandLineToolLink& commandLineTool() const { return m_link; }

  // The workflow (defaults unless saved already) and the file-manager entries; the version is
  // recorded, and the old folder grant (GrantAccessBookmarkURL) cleared, when every step is done.
  QList<InstallOutcome> installQuickActionWorkflow(Overwrite overwrite);
  QList<InstallOutcome> removeQuickAction(Overwrite overwrite);
  QList<InstallOutcome> installFolderActionWorkflow(const QString& folder, Overwrite overwrite);
  QList<InstallOutcome> removeFolderAction(Overwrite overwrite);

  qint64 installedWorkflowVersion() const;

 private:
  void recordVersionIf(const QList<InstallOutcome>& outcomes);

  platform::UserDefaults& m_defaults;
  QString m_host;
  FileManagerEntries m_entries;
  FolderActionInstaller m_folderAction;
  CommandLineToolLink m_link;
};

}  // namespace automation
