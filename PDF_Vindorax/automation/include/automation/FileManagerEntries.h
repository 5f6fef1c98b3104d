// The Quick Action's entries in the file managers' context menus: KDE service menus (both the
// current and the older folder), a Nautilus script and a Nemo action, each running the workflow
// action's host with the chosen files.
#pragma once

#include "automation/GeneratedFile.h"
#include "automation/InstallOutcome.h"

#include <QList>
#include <QString>

namespace automation {

class FileManagerEntries {
 public:
  enum class Kind { KdeServiceMenu, KdeServiceMenuOlder, NautilusScript, NemoAction };
  struct Entry {
    Kind kind;
    QString path;
    QString body;  // the file's text without its checksum line
  };

  // host: the path of pdf-vindorax-action; workflow: the Quick Action's saved parameters.
  FileManagerEntries(QString host, QString workflow);

  QList<Entry> entries() const;
  // Writes every entry (see GeneratedFile for edited and foreign files).
  QList<InstallOutcome> install(Overwrite overwrite) const;
  QList<InstallOutcome> remove(Overwrite overwrite) const;
  // True when any entry of ours is in place.
  bool installed() const;

  // The command to add by hand to a file manager that none of the entries serves: a shell
  // command line with %F where the chosen files go.
  QString commandLine() const;

 private:
  QString m_host;
  QString m_workflow;
};

}  // namespace automation
