// The system log: one diagnostic line per event ("ERROR: #code - …"), to standard error and,
// once the application redirects it, to its log file.
#pragma once

#include <QString>

namespace platform {

// Writes one line (a newline is added) to standard error, which may be redirected into the log
// file. The text is written as it is: it is never used as a format string. Thread-safe.
void log(const QString& line);

// Appends standard error to the file at path (created with its folder when missing), so that
// later log lines land there. Returns false, and leaves stderr as it was, when it cannot.
bool redirectLogToFile(const QString& path);

}  // namespace platform
