// What the command-line programs share around their command objects: their printed lines, the
// question whether dialogs can be shown, and pipes that may close under them.
#pragma once

#include <QString>

#include <cstdio>

namespace platform {

// Writes text and a line break to stream (UTF-8) and flushes it.
void writeLine(std::FILE* stream, const QString& text);

// True when a graphical session is there to show windows in (X11, Wayland, or a Qt platform
// named in the environment).
bool hasGraphicalSession();

// A program started by a file manager or a launcher may find its output closed: writing to it must
// fail, not end the program in the middle of its work.
void ignoreClosedPipes();

}  // namespace platform
