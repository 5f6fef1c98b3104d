// Paths written into the commands of desktop entries, key files and shell scripts, each quoted
// as its format requires, so that no character of a path changes what the command does.
#pragma once

#include <QString>
#include <QStringList>

namespace automation {

// One argument of a Desktop Entry "Exec" key, as the file holds it: in double quotes, with ",
// `, $ and \ escaped by a backslash and % doubled, then with the string escapes of the format
// (every backslash doubled).
QString desktopExecArgument(const QString& argument);

// One word for a POSIX shell: in single quotes, a single quote written as '\''.
QString shellQuoted(const QString& argument);

// A command line for a program that puts the files where trailer's %F stands, reads %% as % and
// splits the line like a shell: every word shell-quoted, % doubled.
QString shellCommand(const QStringList& words, const QString& trailer);
// The same as a key-file value (Nemo's actions): with the key file's string escapes.
QString keyFileShellCommand(const QStringList& words, const QString& trailer);

// Launchers look for the program of an Exec line before they unquote it, so a program whose path
// holds a % is never found, however it is quoted; arguments may hold one.
bool programUsableInDesktopEntry(const QString& program);
QString programWithPercentMessage(const QString& program);

// A path with a control character (a line break, say) cannot be named safely in any of them.
bool hasControlCharacters(const QString& text);

}  // namespace automation
