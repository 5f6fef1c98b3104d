// pdf-vindorax-intents: runs one of the Shortcuts-style actions and prints its JSON response.
#include "DialogPrompt.h"

#include <engine/PDFCompressor.h>
#include <engine/PDFImageExtractor.h>
#include <intents/IntentsCommand.h>
#include <platform/AppPaths.h>
#include <platform/ProcessIO.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>

#include <memory>

#include <unistd.h>

int main(int argc, char** argv) {
  platform::ignoreClosedPipes();
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  const bool gui = intents::IntentsCommand::wantsGui(arguments) && platform::hasGraphicalSession();
  // Only the dialogs need a graphical application; everything else runs without a display.
  std::unique_ptr<QCoreApplication> app =
      gui ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);

  // Standard output carries the JSON response alone; the engine's messages go with the others.
  const auto err = [](const QString& text) { platform::writeLine(stderr, text); };
  engine::PDFCompressor::shared().setOutputSink(err);
  engine::PDFImageExtractor::shared().setOutputSink(err);

  DialogPrompt prompt;
  intents::IntentsCommand command(
      arguments, platform::AppPaths::currentDirectory(),
      [](const QString& text) { platform::writeLine(stdout, text); }, err);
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
