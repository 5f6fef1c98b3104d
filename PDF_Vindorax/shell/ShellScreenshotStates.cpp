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

// Also the least number of files that must be given; with more, the first five by name are used.
constexpr int kCompressingFiles = 5;
// Both limits are in seconds, as waitUntil() takes them.
constexpr double kCompressingTimeout = 60;
constexpr double kResultsTimeout = 600;

model::FilesArrayController* fileList(ScreenshotDriver& driver) {
  return driver.app()->filesArrayController();
}

// True once the list has at least five files, none is compressing and each has a selected version
// that is past waiting. Whether a compression succeeded is not asked.
bool allJudged(model::FilesArrayController* files) {
  // The size is checked first, because an empty or half-filled list has nothing compressing either
  // and would pass as finished.
  if (files->files().size() < kCompressingFiles || files->anyFileIsCompressing()) return false;
  for (const model::OriginalPDFFile* file : files->files()) {
    const model::CompressedPDFFile* shown = file->selectedCompressedFile();
    // A file still waiting its turn is not compressing yet, so the check above does not catch it.
    if (!shown || shown->state() == model::CompressionState::waitingForCompressionToBegin) return false;
  }
  return true;
}

// The first five files are listed once, by whichever state comes first: a state shown on its own
// in a fresh start adds them itself. False (with ready told why) when fewer were given.
bool addCompressingFiles(ScreenshotDriver& driver, ScreenshotDriver::Ready& ready) {
  model::FilesArrayController* files = fileList(driver);
  // A list with rows, or one that does not yet report all its files as added, has been filled by
  // an earlier state and is left alone. True does not mean that five files are listed already: the
  // callers wait for that themselves.
  if (files->rowCount() > 0 || !files->allFilesHaveBeenAdded()) return true;
  // mid() returns what there is: three paths give a list of three, which the next check turns
  // down.
  const QStringList paths = driver.files().mid(0, kCompressingFiles);
  if (paths.size() < kCompressingFiles) {
    // ready is used up here, so a caller that gets false has to return without calling it again.
    ready(false, QStringLiteral("fewer than five PDF files were given"));
    return false;
  }
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  files->addFiles(urls);
  return true;
}

// Calls ready through waitUntil() or, without a sidebar, directly; the caller must not call it as
// well.
void openSidebarMenu(ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
  FilesSidebarViewController* sidebar = driver.app()->mainWindowController()->sidebarViewController();
  if (!sidebar) {
    ready(false, QStringLiteral("there is no sidebar"));
    return;
  }
  FilesTableView* table = sidebar->tableView();
  // Row 1 is the second file, so the list needs two rows before this is called.
  const QPoint at = table->visualRect(fileList(driver)->index(1)).center();
  // The menu runs its own loop; the driver's timers go on meanwhile.
  QCoreApplication::postEvent(table->viewport(), new QContextMenuEvent(QContextMenuEvent::Mouse, at,
                                                                       table->viewport()->mapToGlobal(at)));
  // The event is only queued so far, so the menu is still closed when the first check is made; the
  // later checks see it open.
  QMenu* menu = sidebar->contextMenu();
  driver.waitUntil([menu] { return menu->isVisible(); }, 5, QStringLiteral("the context menu did not open"),
                   ready);
}

}  // namespace

// The order matters when all states run in one start: window-empty has to come before the states
// that add files, since none of them takes the files out again.
void registerShellScreenshotStates() {
  ScreenshotDriver::registerState(QStringLiteral("window-empty"),
                                  [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
                                    // Fails at once instead of waiting, as nothing here would
                                    // empty the list.
                                    if (fileList(driver)->rowCount() != 0) {
                                      ready(false, QStringLiteral("the list is not empty"));
                                      return;
                                    }
                                    driver.settle(ready);
                                  });

  ScreenshotDriver::registerState(QStringLiteral("window-compressing"), [](ScreenshotDriver& driver,
                                                                           ScreenshotDriver::Ready ready) {
    if (!addCompressingFiles(driver, ready)) return;
    model::FilesArrayController* files = fileList(driver);
    // Needs exactly five files and at least one still compressing: five with two at work will do,
    // but five finished ones never will, and the state fails after 60 seconds.
    driver.waitUntil(
        [files] {
          return files->files().size() == kCompressingFiles && files->allFilesHaveBeenAdded() &&
                 model::countStatus(files->files()).compressing > 0;
        },
        kCompressingTimeout, QStringLiteral("five files were not listed while one still compressed"), ready);
  });

  ScreenshotDriver::registerState(
      QStringLiteral("window-results"), [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
        if (!addCompressingFiles(driver, ready)) return;
        model::FilesArrayController* files = fileList(driver);
        // The files added for window-compressing are used again if that state ran before, so only
        // the rest of their compression is waited for.
        driver.waitUntil([files] { return allJudged(files); }, kResultsTimeout,
                         QStringLiteral("the compressions did not end in time"), ready);
      });

  ScreenshotDriver::registerState(QStringLiteral("main-menu"),
                                  [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
                                    MainWindowController* window = driver.app()->mainWindowController();
                                    QMenu* file = window->mainMenu()->fileMenu();
                                    window->window()->activateWindow();
                                    // Making the action the active one opens its menu, as a click
                                    // on the menu bar would.
                                    window->window()->menuBar()->setActiveAction(file->menuAction());
                                    driver.waitUntil([file] { return file->isVisible(); }, 5,
                                                     QStringLiteral("the File menu did not open"), ready);
                                  });

  ScreenshotDriver::registerState(
      QStringLiteral("sidebar-menu"), [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
        if (!addCompressingFiles(driver, ready)) return;
        model::FilesArrayController* files = fileList(driver);
        // Two rows are enough for the menu, so this does not wait for all five files or for any
        // result.
        driver.waitUntil([files] { return files->rowCount() >= 2; }, kCompressingTimeout,
                         QStringLiteral("two files were not listed"),
                         [&driver, ready](bool ok, const QString& why) {
                           if (ok) {
                             // ready is handed on instead of called: the picture has to wait until
                             // the menu is open too.
                             openSidebarMenu(driver, ready);
                           } else {
                             ready(false, why);
                           }
                         });
      });
}

}  // namespace shell
