// A saved workflow: the action's parameters in an XML property list, as --configure writes them
// and the file-manager entries and the folder action run them.
#pragma once

#include <platform/Result.h>

#include <QString>
#include <QVariantMap>

namespace action {

class WorkflowFile {
 public:
  // The workflows the automation pane installs, in the preferences folder.
  static QString quickActionPath();   // "PDF Vindorax Quick Action.workflow"
  static QString folderActionPath();  // "PDF Vindorax Folder Action.workflow"

  // The parameters: defaults, with the file's values over them. A missing file gives the
  // defaults; a file that cannot be read, is no dictionary, or holds a value of the wrong type for
  // a key the action or the engine reads, is refused with a message naming it.
  static platform::Result<QVariantMap> read(const QString& path, const QVariantMap& defaults);
  // Writes the parameters atomically (the folder is made when missing).
  static platform::Result<> write(const QString& path, const QVariantMap& parameters);
  // Writes the action's default parameters, unless a workflow is saved there already.
  static platform::Result<> writeDefaultsUnlessSaved(const QString& path);
};

}  // namespace action
