// pdf-vindorax-action: compresses files with a workflow's saved parameters, shows and saves those
// parameters, or watches a folder.
#include "GuiWindows.h"

#include <action/ActionCommand.h>
#include <engine/PDFCompressor.h>
#include <platform/AppPaths.h>
#include <platform/ProcessIO.h>

#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGTERM and SIGINT end a watch between runs: the handler only writes a byte, the loop does the rest.
int signalPipe[2] = {-1, -1};
void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  platform::ignoreClosedPipes();
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  const bool gui = action::ActionCommand::wantsGui(arguments) && platform::hasGraphicalSession();
  std::unique_ptr<QCoreApplication> app =
      gui ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);

  // Standard output carries the written paths alone; the engine's messages go with the others.
  const auto err = [](const QString& text) { platform::writeLine(stderr, text); };
  engine::PDFCompressor::shared().setOutputSink(err);

  GuiWindows windows;
  action::ActionCommand command(
      arguments, platform::AppPaths::currentDirectory(),
      [](const QString& text) { platform::writeLine(stdout, text); }, err);
  if (gui) command.setWindows(&windows);

  // Only a watch is ended this way; any other run ends as a signal ends a program.
  if (arguments.contains(QStringLiteral("--watch")) &&
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, app.get());
    QObject::connect(notifier, &QSocketNotifier::activated, &command, [&command] {
      char byte;
      [[maybe_unused]] const ssize_t read = ::read(signalPipe[1], &byte, 1);
      command.stopWatching();
    });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
  }

  QObject::connect(
      &command, &action::ActionCommand::finished, app.get(),
      [](int status) { QCoreApplication::exit(status); }, Qt::QueuedConnection);
  QMetaObject::invokeMethod(&command, &action::ActionCommand::start, Qt::QueuedConnection);
  return QCoreApplication::exec();
}
