// The application the desktop opens a kind of file with, by its shown name (for questions such as
// "Do you really want to open 34 files in Document Viewer?").
#pragma once

#include <QString>

#include <functional>

namespace platform {

// Asks the desktop (xdg-mime) for the default application of mimeType and reads the name from
// its desktop entry, in the user's language where the entry has one, on a worker thread. done
// runs on the main thread with the name, or an empty text when none is set or it cannot be found.
void findDefaultApplicationName(const QString& mimeType, std::function<void(const QString& name)> done);

// The shown name in a desktop entry file (Name[ll_CC], Name[ll], then Name of its
// [Desktop Entry] group); empty when it has none. locale is e.g. "de_DE".
QString desktopEntryName(const QString& path, const QString& locale);

}  // namespace platform
