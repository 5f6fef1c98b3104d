// pdf-vindorax-intents: runs one of the Shortcuts-style actions and prints its JSON response.
#include "DialogPrompt.h"

#include <engine/PDFCompressor.h>
#include <engine/PDFImageExtractor.h>
#include <intents/IntentsCommand.h>
#include <platform/AppPaths.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

void write(FILE* stream, const QString& text) {
  const QByteArray bytes = text.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
  std::fflush(stream);
}

bool hasDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
  // Launched from a file manager, the output may go nowhere: a closed pipe must not end a run.
  std::signal(SIGPIPE, SIG_IGN);
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  const bool gui = intents::IntentsCommand::wantsGui(arguments) && hasDisplay();
  // Only the dialogs need a graphical application; everything else runs without a display.
  std::unique_ptr<QCoreApplication> app =
      gui ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);

  // Standard output carries the JSON response alone; the engine's messages go with the others.
  const auto err = [](const QString& text) { write(stderr, text); };
  engine::PDFCompressor::shared().setOutputSink(err);
  engine::PDFImageExtractor::shared().setOutputSink(err);

  DialogPrompt prompt;
  intents::IntentsCommand command(
      arguments, platform::AppPaths::currentDirectory(), [](const QString& text) { write(stdout, text); },
      err);
  if (gui) command.setPrompt(&prompt);
  command.setStandardInputReader([] {
    if (::isatty(STDIN_FILENO)) return QByteArray();
    QFile input;
    return input.open(stdin, QIODevice::ReadOnly) ? input.readAll() : QByteArray();
  });
  QObject::connect(
      &command, &intents::IntentsCommand::finished, app.get(),
      [](int status) { QCoreApplication::exit(status); }, Qt::QueuedConnection);
  QMetaObject::invokeMethod(&command, &intents::IntentsCommand::start, Qt::QueuedConnection);
  return QCoreApplication::exec();
}
