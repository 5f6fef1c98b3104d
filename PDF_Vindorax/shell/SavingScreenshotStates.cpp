// The saving commands' screenshot states: the save panel of a result with its tag field and the
// after-save choice below, and the question before an original is overwritten. Each closes what
// it opened once its picture is taken, and adds a file of the screenshots when none has a result.
#include "shell/AppDelegate.h"
#include "shell/SavePanel.h"
#include "shell/ScreenshotDriver.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/settings/Settings.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace shell {

namespace {

constexpr double kResultTimeout = 600;
constexpr double kOpenTimeout = 10;

model::OriginalPDFFile* firstResult(AppDelegate* app) {
  for (model::OriginalPDFFile* file : app->filesArrayController()->files())
    if (const model::CompressedPDFFile* version = file->selectedCompressedFile();
        version && version->hasBeenSuccessfulyCompressed() && !version->isCompressing())
      return file;
  return nullptr;
}

template <typename Dialog>
Dialog* shownDialog() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<Dialog*>(window); dialog && dialog->isVisible()) return dialog;
  return nullptr;
}

// Selects a file with a result, then runs then with it.
void withResult(ScreenshotDriver& driver, ScreenshotDriver::Ready ready,
                std::function<void(model::OriginalPDFFile* file)> then) {
  AppDelegate* app = driver.app();
  if (!firstResult(app) && app->filesArrayController()->rowCount() == 0 && !driver.files().isEmpty())
    app->filesArrayController()->addFiles({QUrl::fromLocalFile(driver.files().first())});
  driver.waitUntil([app] { return firstResult(app) != nullptr; }, kResultTimeout,
                   QStringLiteral("no file has a result to save"),
                   [app, ready, then](bool ok, const QString& why) {
                     model::OriginalPDFFile* file = ok ? firstResult(app) : nullptr;
                     if (!file) {
                       ready(false, why);
                       return;
                     }
                     app->filesArrayController()->setSelectedObjects({file});
                     then(file);
                   });
}

// Waits for the dialog, lets the driver take its picture, then closes it.
template <typename Dialog>
void pictureThenClose(ScreenshotDriver& driver, ScreenshotDriver::Ready ready, const QString& what,
                      std::function<void()> afterwards = {}) {
  driver.waitUntil([] { return shownDialog<Dialog>() != nullptr; }, kOpenTimeout,
                   what + QStringLiteral(" did not open"),
                   [ready, afterwards](bool ok, const QString& why) {
                     QPointer<Dialog> dialog = shownDialog<Dialog>();
                     ready(ok && dialog, why);
                     if (dialog) dialog->reject();
                     if (afterwards) afterwards();
                   });
}

}  // namespace

void registerSavingScreenshotStates() {
  ScreenshotDriver::registerState(
      QStringLiteral("save-panel"), [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
        withResult(driver, ready, [&driver, ready](model::OriginalPDFFile*) {
          driver.app()->saveAs();
          pictureThenClose<SavePanel>(driver, ready, QStringLiteral("the save panel"));
        });
      });

  ScreenshotDriver::registerState(
      QStringLiteral("overwrite-question"), [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
        withResult(driver, ready, [&driver, ready](model::OriginalPDFFile* file) {
          // The question comes only while replaced files are deleted and it is not silenced.
          model::Settings settings;
          const bool trash = settings.MoveReplacedFileToTrash();
          const bool suppressed = settings.OverwriteOriginalFileSuppress();
          settings.setMoveReplacedFileToTrash(false);
          settings.setOverwriteOriginalFileSuppress(false);
          driver.app()->confirmOverwriteOriginal(file->selectedCompressedFile());
          pictureThenClose<QMessageBox>(driver, ready, QStringLiteral("the overwrite question"),
                                        [trash, suppressed] {
                                          model::Settings restored;
                                          restored.setMoveReplacedFileToTrash(trash);
                                          restored.setOverwriteOriginalFileSuppress(suppressed);
                                        });
        });
      });
}

}  // namespace shell
