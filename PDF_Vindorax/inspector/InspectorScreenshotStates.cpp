/*
 * Registers two named states with the screenshot driver. Both follow the same chain: list files
 * and open the information pane, set the selection, then wait until the shared inspector
 * properties report that many files and no pending read. The steps continue in callbacks, and
 * success or failure of any step ends in the one ready callback handed in by the driver.
 */
#include "inspector/InspectorScreenshotStates.h"

#include "inspector/SideInspectorTabViewController.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowController.h"
#include "shell/ScreenshotDriver.h"
#include "shell/SplitViewItem.h"
#include "stages/FileStageTabViewController.h"

#include <model/filelist/FilesArrayController.h>
#include <model/inspector/InspectorProperties.h>

#include <QUrl>

namespace inspector {

namespace {

// An upper limit: mid() returns fewer paths when the driver has fewer.
constexpr int kFiles = 5;
constexpr double kAddTimeout = 60;
constexpr double kReadTimeout = 120;

// Lists the driver's files unless the list holds some already, then shows the information pane.
void withFilesAndInspector(shell::ScreenshotDriver& driver, std::function<void()> then,
                           shell::ScreenshotDriver::Ready ready) {
  model::FilesArrayController* files = driver.app()->filesArrayController();
  if (files->rowCount() == 0) {
    QList<QUrl> urls;
    for (const QString& path : driver.files().mid(0, kFiles)) urls << QUrl::fromLocalFile(path);
    files->addFiles(urls);
  }
  // At least one row is required because the states read objectAt(0) afterwards; with nothing to
  // list the wait cannot succeed. The callback holds its own copies of then and ready, since it
  // may run after this function has returned.
  driver.waitUntil([files] { return files->rowCount() > 0 && files->allFilesHaveBeenAdded(); }, kAddTimeout,
                   QStringLiteral("no file was listed"),
                   [&driver, files, then, ready](bool ok, const QString& why) {
                     if (!ok) {
                       ready(false, why);
                       return;
                     }
                     shell::MainWindowController* window = driver.app()->mainWindowController();
                     stages::FileStageTabViewController* stage = window->fileStageTabViewController();
                     shell::SplitViewItem* item =
                         stage ? stage->sideInspectorTabViewSplitViewItem() : nullptr;
                     if (!item) {
                       ready(false, QStringLiteral("there is no side inspector"));
                       return;
                     }
                     // Switching to the pane that is already open would collapse the inspector, so
                     // the call is made only when it is collapsed or another pane is current.
                     if (item->isCollapsed() || stage->sideInspectorTabViewController()->currentIndex() != 0)
                       window->switchInspectorView(0);
                     then();
                   });
}

void waitForFacts(shell::ScreenshotDriver& driver, qint64 files, shell::ScreenshotDriver::Ready ready) {
  const model::InspectorProperties& properties = model::InspectorProperties::shared();
  driver.waitUntil(
      [&properties, files] {
        // The pending count is also 0 before a refresh has begun, so the number of files is
        // checked too; otherwise the facts of an earlier selection could pass.
        return properties.numberOfSelceedFiles() == files && properties.numberOfPropertyFetshes() == 0;
      },
      kReadTimeout, QStringLiteral("the inspector did not finish reading"), ready);
}

}  // namespace

void registerInspectorScreenshotStates() {
  shell::ScreenshotDriver::registerState(
      QStringLiteral("inspector-one"),
      [](shell::ScreenshotDriver& driver, shell::ScreenshotDriver::Ready ready) {
        withFilesAndInspector(
            driver,
            [&driver, ready] {
              model::FilesArrayController* files = driver.app()->filesArrayController();
              files->setSelectedObjects({files->objectAt(0)});
              waitForFacts(driver, 1, ready);
            },
            ready);
      });
  shell::ScreenshotDriver::registerState(
      QStringLiteral("inspector-several"),
      [](shell::ScreenshotDriver& driver, shell::ScreenshotDriver::Ready ready) {
        withFilesAndInspector(
            driver,
            [&driver, ready] {
              model::FilesArrayController* files = driver.app()->filesArrayController();
              files->setSelectedObjects(files->arrangedObjects());
              // Counts the rows instead of using kFiles, because a list that already held files is
              // kept as it was.
              waitForFacts(driver, files->rowCount(), ready);
            },
            ready);
      });
}

}  // namespace inspector
