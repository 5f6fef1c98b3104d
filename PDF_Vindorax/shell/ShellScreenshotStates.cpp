// The shell's screenshot states: the empty window, five files compressing, their results, the
// main menu and the sidebar's context menu.
#include "shell/AppDelegate.h"
#include "shell/FilesSidebarViewController.h"
#include "shell/FilesTableView.h"
#include "shell/MainMenu.h"
#include "shell/MainWindowController.h"
#include "shell/RVMainWindow.h"
#include "shell/ScreenshotDriver.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/filelist/StatusSummary.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>

namespace shell {

namespace {

constexpr int kCompressingFiles = 5;
constexpr double kCompressingTimeout = 60;
constexpr double kResultsTimeout = 600;

model::FilesArrayController* fileList(ScreenshotDriver& driver) {
  return driver.app()->filesArrayController();
}

bool allJudged(model::FilesArrayController* files) {
  if (files->files().size() < kCompressingFiles || files->anyFileIsCompressing()) return false;
  for (const model::OriginalPDFFile* file : files->files()) {
    const model::CompressedPDFFile* shown = file->selectedCompressedFile();
    if (!shown || shown->state() == model::CompressionState::waitingForCompressionToBegin) return false;
  }
  return true;
}

}  // namespace

void registerShellScreenshotStates() {
  ScreenshotDriver::registerState(QStringLiteral("window-empty"),
                                  [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
                                    if (fileList(driver)->rowCount() != 0) {
                                      ready(false, QStringLiteral("the list is not empty"));
                                      return;
                                    }
                                    driver.settle(ready);
                                  });

  ScreenshotDriver::registerState(QStringLiteral("window-compressing"), [](ScreenshotDriver& driver,
                                                                           ScreenshotDriver::Ready ready) {
    const QStringList paths = driver.files().mid(0, kCompressingFiles);
    if (paths.size() < kCompressingFiles) {
      ready(false, QStringLiteral("fewer than five PDF files were given"));
      return;
    }
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    model::FilesArrayController* files = fileList(driver);
    files->addFiles(urls);
    driver.waitUntil(
        [files] {
          return files->files().size() == kCompressingFiles && files->allFilesHaveBeenAdded() &&
                 model::countStatus(files->files()).compressing > 0;
        },
        kCompressingTimeout, QStringLiteral("five files were not listed while one still compressed"), ready);
  });

  ScreenshotDriver::registerState(
      QStringLiteral("window-results"), [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
        model::FilesArrayController* files = fileList(driver);
        driver.waitUntil([files] { return allJudged(files); }, kResultsTimeout,
                         QStringLiteral("the compressions did not end in time"), ready);
      });

  ScreenshotDriver::registerState(QStringLiteral("main-menu"),
                                  [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
                                    MainWindowController* window = driver.app()->mainWindowController();
                                    QMenu* file = window->mainMenu()->fileMenu();
                                    window->window()->activateWindow();
                                    window->window()->menuBar()->setActiveAction(file->menuAction());
                                    driver.waitUntil([file] { return file->isVisible(); }, 5,
                                                     QStringLiteral("the File menu did not open"), ready);
                                  });

  ScreenshotDriver::registerState(QStringLiteral("sidebar-menu"), [](ScreenshotDriver& driver,
                                                                     ScreenshotDriver::Ready ready) {
    FilesSidebarViewController* sidebar = driver.app()->mainWindowController()->sidebarViewController();
    if (!sidebar || fileList(driver)->rowCount() < 2) {
      ready(false, QStringLiteral("there is no sidebar with two files"));
      return;
    }
    FilesTableView* table = sidebar->tableView();
    const QPoint at = table->visualRect(fileList(driver)->index(1)).center();
    // The menu runs its own loop; the driver's timers go on meanwhile.
    QCoreApplication::postEvent(table->viewport(), new QContextMenuEvent(QContextMenuEvent::Mouse, at,
                                                                         table->viewport()->mapToGlobal(at)));
    QMenu* menu = sidebar->contextMenu();
    driver.waitUntil([menu] { return menu->isVisible(); }, 5, QStringLiteral("the context menu did not open"),
                     ready);
  });
}

}  // namespace shell
