// The desktop application: one instance per user, the application delegate, the event loop.
#include "shell/AppDelegate.h"
#include "shell/ScreenshotDriver.h"

#include <engine/QueuedWork.h>

#include <platform/AppPaths.h>
#include <platform/Log.h>
#include <platform/desktop/SingleInstance.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  QApplication::setApplicationName(QStringLiteral("pdf-vindorax"));
  QApplication::setApplicationDisplayName(QStringLiteral("PDF Vindorax"));
  QApplication::setApplicationVersion(QStringLiteral(VINDORAX_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("pdf-vindorax"));
  QApplication app(argc, argv);
  // Icons the desktop's theme lacks (or all, outside a desktop) come from a full freedesktop
  // theme when one is installed.
  for (const QString& theme : {QStringLiteral("breeze"), QStringLiteral("Adwaita")}) {
    if (QFileInfo::exists(QStringLiteral("/usr/share/icons/") + theme + QStringLiteral("/index.theme"))) {
      QIcon::setFallbackThemeName(theme);
      break;
    }
  }
  app.setWindowIcon(
      QIcon::fromTheme(QStringLiteral("pdf-vindorax"), QIcon(QStringLiteral(":/icons/pdf-vindorax.svg"))));
  // Closing the window quits only when the setting says so.
  app.setQuitOnLastWindowClosed(false);

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Makes PDF files smaller."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("files"),
                               QStringLiteral("PDF files, folders or .pdvxcp profiles to open."),
                               QStringLiteral("[files...]"));
  parser.process(app);
  const QStringList paths = parser.positionalArguments();

  const bool screenshots = shell::ScreenshotDriver::isRequested();
  platform::SingleInstance instance(platform::AppPaths::bundleId());
  if (!screenshots) {
    // A second start hands its files to the first and ends.
    if (instance.handOver(paths)) return 0;
    if (!instance.listen()) {
      if (instance.handOver(paths)) return 0;
      platform::log(
          QStringLiteral("WARNING: #si4Own - Another start holds the instance lock but does not answer; "
                         "this one runs on its own."));
    }
  } else {
    if (qEnvironmentVariable("PDF_VINDORAX_SCREENSHOT_STATES") == QLatin1String("list")) {
      std::fputs(
          qPrintable(shell::ScreenshotDriver::stateNames().join(QLatin1Char('\n')) + QLatin1Char('\n')),
          stdout);
      return 0;
    }
    shell::ScreenshotDriver::applyPalette();
  }

  int status = 0;
  {
    shell::AppDelegate delegate;
    const auto toUrls = [](const QStringList& list) {
      QList<QUrl> urls;
      for (const QString& path : list)
        urls << QUrl::fromUserInput(path, QDir::currentPath(), QUrl::AssumeLocalFile);
      return urls;
    };
    QObject::connect(&instance, &platform::SingleInstance::openRequested, &delegate,
                     [&](const QStringList& handed) {
                       delegate.applicationShouldHandleReopen(false);
                       if (!handed.isEmpty()) delegate.openURLs(toUrls(handed));
                     });
    delegate.applicationDidFinishLaunching();
    if (!paths.isEmpty()) delegate.openURLs(toUrls(paths));

    std::unique_ptr<shell::ScreenshotDriver> driver;
    if (screenshots) {
      driver = std::make_unique<shell::ScreenshotDriver>(&delegate);
      driver->start();
    }
    status = app.exec();
    // What has not begun never will; the files below must not wait for it.
    engine::dropQueuedWork();
  }
  // The files, windows and the work they queued are gone; a compression that already ran when
  // the user quit cannot be stopped inside the library, and the library's tables would be
  // destroyed under it at exit, so the process ends here without static destructors.
  if (engine::dropQueuedWork()) {
    platform::log(
        QStringLiteral("PDF Vindorax quits while a compression still runs; its result is dropped."));
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
