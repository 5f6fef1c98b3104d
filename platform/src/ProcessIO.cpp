/*
 * Writes flushed UTF-8 lines to a stream, looks for a display in the environment and changes how
 * the process reacts to SIGPIPE.
 */
#include "platform/ProcessIO.h"

#include <QByteArray>

#include <csignal>

namespace platform {

void writeLine(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
  std::fflush(stream);
}

bool hasGraphicalSession() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void ignoreClosedPipes() {
  // A write to a closed pipe then fails with EPIPE instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace platform
