// The Folder Action: an autostart entry that runs the workflow action's host on a folder with
// --watch at every login, and its saved parameters. Removing the workflow ends a running watch.
#pragma once

#include "automation/GeneratedFile.h"
#include "automation/InstallOutcome.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace automation {

class FolderActionInstaller {
 public:
  // Starts a program with arguments, detached (QProcess::startDetached unless tests hand in another).
  using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;

  FolderActionInstaller(QString host, QString workflow, Launcher launcher = {});

  // $XDG_CONFIG_HOME/autostart/org.vindorax.PDFVindorax.FolderAction.desktop
  static QString autostartEntryPath();

  // Writes the workflow (the action's defaults, unless one is saved already) and the entry for
  // folder, then starts the watch at once.
  QList<InstallOutcome> install(const QString& folder, Overwrite overwrite) const;
  // Removes the entry and the workflow, which ends the running watch.
  QList<InstallOutcome> remove(Overwrite overwrite) const;

  // The watched folder of our entry; empty when none is installed.
  QString installedFolder() const;

  // The entry's text for folder (without the checksum line).
  QString entryBody(const QString& folder) const;

 private:
  QString m_host;
  QString m_workflow;
  Launcher m_launcher;
};

}  // namespace automation
