// Where saved files go: the name the save panel proposes, the folder it starts in, the files of a
// batch of copies, free names for files that must not replace anything, and the temporary
// locations from which an original is saved as a copy instead of over itself.
#pragma once

#include "model/settings/Settings.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace model {

// The name proposed for a saved version: title, postfix and ".pdf" when postfix is not empty and
// appendPostfix is on; otherwise the original's full file name.
QString proposedSaveName(const QString& title, const QString& fullTitle, const QString& postfix,
                         bool appendPostfix);

// The folder a save or folder panel starts in: the last save folder, the original itself (the
// panel shows its folder) or the custom folder. Empty when the setting holds no URL.
QUrl saveDirectory(SaveDesternationType destination, const QUrl& lastSaveURL, const QUrl& original,
                   const QUrl& customSaveURL);
QUrl saveDirectory(const Settings& settings, const QUrl& original);
// The folder a panel starts in: directory, or when that is empty the user's documents folder
// (the home folder when there is none), never the process's working folder.
QUrl panelStartFolder(const QUrl& directory);

// Where a copy of the original at originalPath goes in folder: the original's file name, or
// title, postfix and ".pdf" as proposedSaveName says.
QString copyDestination(const QString& folder, const QString& originalPath, const QString& title,
                        const QString& postfix, bool appendPostfix);

// path itself when no file is there and it is not among taken; otherwise the first free name of
// "name 2.ext", "name 3.ext" ... (taken holds cleaned absolute paths). Empty when none is free.
QString freeFileName(const QString& path, const QSet<QString>& taken = {});

// The folders whose files are temporary: the system's temporary folder, /tmp, /var/tmp, the
// user's runtime folder ($XDG_RUNTIME_DIR) and the application's own folder of working copies.
QStringList temporaryLocations();
// True when path lies inside one of roots (compared as whole path components, and also after
// symbolic links are resolved): "/tmp/a.pdf" is inside "/tmp", "/tmpfiles/a.pdf" is not.
bool isTemporaryLocation(const QString& path, const QStringList& roots = temporaryLocations());

}  // namespace model
