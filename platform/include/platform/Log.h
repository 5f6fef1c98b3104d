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

// Keeps a log file to a few megabytes: when the file at path holds more than maxBytes, it becomes
// the one older file (path + ".1", replacing an older one) and the next redirection starts a new
// file. Returns true when it rotated.
bool rotateLogFile(const QString& path, qint64 maxBytes);

}  // namespace platform
