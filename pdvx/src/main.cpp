// Entry point of pdvx: runs one Command inside the event loop and exits with its status.
#include "pdvx/Command.h"

#include <platform/Log.h>
#include <platform/ProcessIO.h>

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);

  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();  // the program path
  // Relative paths follow the shell's idea of the current folder.
  const QString workingDirectory = qEnvironmentVariable("PWD");

  pdvx::Command command(
      arguments, workingDirectory, [](const QString& text) { platform::writeLine(stdout, text); },
      [](const QString& line) { platform::log(line); });

  // The engine may deliver work to the main thread; the run happens inside the loop and ends it.
  QTimer::singleShot(0, &app, [&command] { QCoreApplication::exit(pdvx::toInt(command.run())); });
  return QCoreApplication::exec();
}
