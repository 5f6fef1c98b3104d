// What the application does with the files the desktop asks it to open.
#pragma once

#include <QList>
#include <QUrl>

namespace model {

enum class OpenRequestKind {
  addToFileList,   // a PDF file or a folder among them: the whole list goes to the file list
  importProfiles,  // otherwise profile files (".pdvxcp" in any case): imported
  nothing,
};

// Folders are recognised by being directories, not by a missing extension.
OpenRequestKind classifyOpenRequest(const QList<QUrl>& urls);

}  // namespace model
