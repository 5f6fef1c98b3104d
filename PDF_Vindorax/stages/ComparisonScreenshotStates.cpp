/*
 * Brings the application into two states worth a picture, using its own controllers. Each state
 * first makes sure that files are listed, then selects one, opens the stage or sheet, and waits
 * until it really shows. The steps are chained through the driver's waitUntil(), so each continues
 * in the callback of the one before, and every path ends in ready, with a reason when something
 * failed. The lambdas hold the driver by reference, so it has to outlive the waits.
 */
#include "stages/ComparisonScreenshotStates.h"

#include "shell/AppDelegate.h"
#include "shell/MainWindowController.h"
#include "shell/ScreenshotDriver.h"
#include "stages/ConvertToBitmapViewController.h"
#include "stages/FileComparisonStageViewController.h"
#include "stages/FileStageTabViewController.h"
#include "stages/PreviewPDFView.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>

#include <QPdfDocument>
#include <QUrl>

namespace stages {

namespace {

constexpr int kFiles = 5;
// Limits for waitUntil(): compressing a file gets ten times as long as listing files or opening a
// view.
constexpr double kResultTimeout = 600;
constexpr double kShowTimeout = 60;

// Lists the driver's files unless some are listed, then runs then.
void withFiles(shell::ScreenshotDriver& driver, const std::function<void()>& then,
               const shell::ScreenshotDriver::Ready& ready) {
  model::FilesArrayController* files = driver.app()->filesArrayController();
  // Files already listed, for instance by a state taken earlier, are used as they are. Otherwise
  // the driver's first five are added, or fewer if it has fewer.
  if (files->rowCount() == 0) {
    QList<QUrl> urls;
    for (const QString& path : driver.files().mid(0, kFiles)) urls << QUrl::fromLocalFile(path);
    files->addFiles(urls);
  }
  // Both conditions are needed: the row count rules out an empty list, and the second one a list
  // that is still growing. Afterwards either then runs or ready is told why not, but not both.
  driver.waitUntil([files] { return files->rowCount() > 0 && files->allFilesHaveBeenAdded(); }, kShowTimeout,
                   QStringLiteral("no file was listed"),
                   [then, ready](bool ok, const QString& why) {
                     if (ok)
                       then();
                     else
                       ready(false, why);
                   });
}

// Takes list order and looks only at the variant selected for each file. Returns null while none
// has succeeded, which the compare state uses as its sign to keep waiting.
model::OriginalPDFFile* firstWithResult(model::FilesArrayController* files) {
  for (model::OriginalPDFFile* file : files->files())
    if (const model::CompressedPDFFile* variant = file->selectedCompressedFile();
        variant && variant->hasBeenSuccessfulyCompressed())
      return file;
  return nullptr;
}

}  // namespace

void registerComparisonScreenshotStates() {
  shell::ScreenshotDriver::registerState(
      QStringLiteral("compare"), [](shell::ScreenshotDriver& driver, shell::ScreenshotDriver::Ready ready) {
        withFiles(
            driver,
            [&driver, ready] {
              model::FilesArrayController* files = driver.app()->filesArrayController();
              driver.waitUntil(
                  [files] { return firstWithResult(files) != nullptr; }, kResultTimeout,
                  QStringLiteral("no file was made smaller"),
                  [&driver, files, ready](bool ok, const QString& why) {
                    if (!ok) {
                      ready(false, why);
                      return;
                    }
                    shell::MainWindowController* window = driver.app()->mainWindowController();
                    // The comparison shows the selected file, so the selection is made before the
                    // stage is opened.
                    files->setSelectedObjects({firstWithResult(files)});
                    FileStageTabViewController* tabs = window->fileStageTabViewController();
                    if (!tabs) {
                      ready(false, QStringLiteral("there is no stage area"));
                      return;
                    }
                    // The call is a toggle: made while the comparison is already in front, it
                    // would leave it.
                    if (tabs->currentIndex() != FileStageTabViewController::comparisonStage)
                      window->togglePreviewStage();
                    driver.waitUntil(
                        [window] {
                          // The stage is looked up at each check instead of being captured once,
                          // so one that does not exist yet simply counts as not ready.
                          const FileComparisonStageViewController* stage =
                              window->comparisonStageViewController();
                          return stage && !stage->isLoading() && stage->leftPDFView()->document() &&
                                 stage->rightPDFView()->document();
                        },
                        kShowTimeout, QStringLiteral("the comparison did not show both documents"), ready);
                  });
            },
            ready);
      });

  shell::ScreenshotDriver::registerState(
      QStringLiteral("bitmap-sheet"),
      [](shell::ScreenshotDriver& driver, shell::ScreenshotDriver::Ready ready) {
        withFiles(
            driver,
            [&driver, ready] {
              // The first listed file is the fallback. The loop does not stop at a match, so with
              // several matching titles the last one is taken.
              model::FilesArrayController* files = driver.app()->filesArrayController();
              // A scanned file where there is one: what the conversion is for.
              QObject* chosen = files->objectAt(0);
              for (model::OriginalPDFFile* file : files->files())
                if (file->fullTitle().contains(QStringLiteral("ocrmypdf"))) chosen = file;
              files->setSelectedObjects({chosen});
              // The sheet reads the selection as it appears, so this has to follow
              // setSelectedObjects().
              driver.app()->convertToBitmap();
              ConvertToBitmapViewController* sheet = driver.app()->convertToBitmapViewController();
              driver.waitUntil([sheet] { return sheet->isVisible(); }, kShowTimeout,
                               QStringLiteral("the sheet did not open"), ready);
            },
            ready);
      });
}

}  // namespace stages
