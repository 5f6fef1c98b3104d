/*
 * Registers named states with the screenshot driver; each handler brings the application into one
 * state and then calls ready with success or a reason. The result states go through showPath(),
 * which lists the file, selects it and waits until a condition on its selected result holds; some
 * conditions also start the compression they wait for. The states share the file list and the
 * settings, so what one leaves behind is there for the next: drop-ring needs the drop stage on
 * show, while share-menu and result-failed wait for an outcome without starting a compression
 * themselves.
 */
#include "stages/StageScreenshotStates.h"

#include "shell/AppDelegate.h"
#include "shell/MainWindowController.h"
#include "shell/RVDropPDFFileView.h"
#include "shell/ScreenshotDriver.h"
#include "stages/FileCompressionResultStageViewController.h"
#include "stages/FileDropStageViewController.h"
#include "stages/FileStageTabViewController.h"
#include "stages/OriginalFileViewDelegateController.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/settings/Settings.h>

#include <platform/AppPaths.h>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>

namespace stages {

namespace {

using shell::ScreenshotDriver;
using State = model::CompressionState;

constexpr double kListTimeout = 60;
// Much longer than the list's limit, because one wait covers both listing the file and compressing
// it.
constexpr double kCompressTimeout = 600;
// The corpus files the result states show: a large one that compresses for a while and one that
// needs its open password.
const char kLargeFile[] = "made-photos-jpeg-img2pdf.pdf";
const char kProtectedFile[] = "pdfjs-issue3371.pdf";

// A blank page with nothing to take away: no compression makes it smaller.
QString writeUnreduciblePdf() {
  // The position in this list decides the object number, so the order has to match the references:
  // the catalog is 1, the page tree 2 and the page 3.
  const QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"};
  QByteArray pdf = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (qsizetype i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it points at the object's number. The first is 9,
    // the length of the header line, and the second 9 + 49 = 58.
    offsets << pdf.size();
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  // The 4 counts the free entry 0 and the three objects; it and the trailer's /Size must change
  // along with the list. Each entry has to be exactly 20 bytes long, hence the space before the
  // line break.
  pdf += "xref\n0 4\n0000000000 65535 f \n";
  for (qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  const QString path = QDir(platform::AppPaths::temporaryDir()).filePath(QStringLiteral("Blank page.pdf"));
  QFile file(path);
  // A file that cannot be opened or written in full gives an empty path, which showPath() reports
  // through ready as a failure.
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return QString();
  return path;
}

FileStageTabViewController* stages(ScreenshotDriver& driver) {
  return driver.app()->mainWindowController()->fileStageTabViewController();
}

model::FilesArrayController* fileList(ScreenshotDriver& driver) {
  return driver.app()->filesArrayController();
}

// The driver's file whose name ends in name (the script numbers them).
QString fileNamed(ScreenshotDriver& driver, const char* name) {
  for (const QString& path : driver.files())
    if (QFileInfo(path).fileName().endsWith(QLatin1String(name))) return path;
  // No match ends in the same failure as an empty path in showPath().
  return QString();
}

// Compares whole local file URLs and returns null while the list does not hold the file.
model::OriginalPDFFile* listed(ScreenshotDriver& driver, const QString& path) {
  for (model::OriginalPDFFile* file : fileList(driver)->files())
    if (file->url() == QUrl::fromLocalFile(path)) return file;
  return nullptr;
}

// Lists the file (when it is not listed yet), selects it alone and calls ready once its
// selected result satisfies condition.
void showPath(ScreenshotDriver& driver, const QString& path,
              std::function<bool(const model::CompressedPDFFile*)> condition, ScreenshotDriver::Ready ready,
              double timeout = kListTimeout) {
  if (path.isEmpty() || !stages(driver)) {
    ready(false, QStringLiteral("there is no stage area or no file"));
    return;
  }
  if (!listed(driver, path)) fileList(driver)->addFiles({QUrl::fromLocalFile(path)});
  driver.waitUntil(
      [&driver, path, condition] {
        // Looked up afresh on every check instead of keeping a pointer, because the file may not
        // be listed yet when the wait begins.
        model::OriginalPDFFile* file = listed(driver, path);
        if (!file || !fileList(driver)->allFilesHaveBeenAdded()) return false;
        // Set only when the selection differs, so repeated checks do not select the same file over
        // and over.
        if (fileList(driver)->selectedFiles() != QList<model::OriginalPDFFile*>{file})
          fileList(driver)->setSelectedObjects({file});
        // The order matters: a condition may start a compression through the result stage, so it
        // is asked only once that stage is showing.
        return stages(driver)->currentIndex() == FileStageTabViewController::resultStage &&
               condition(file->selectedCompressedFile());
      },
      timeout, QStringLiteral("the file ") + path + QStringLiteral(" did not reach its state"), ready);
}

void showFile(ScreenshotDriver& driver, const char* name,
              std::function<bool(const model::CompressedPDFFile*)> condition, ScreenshotDriver::Ready ready,
              double timeout = kListTimeout) {
  showPath(driver, fileNamed(driver, name), std::move(condition), std::move(ready), timeout);
}

// A missing result counts as being in no state, so conditions can pass on null while nothing is
// selected.
bool inState(const model::CompressedPDFFile* variant, State state) {
  return variant && variant->state() == state;
}

// As if the pointer rested over the result stage: its action button shows.
void hover(ScreenshotDriver& driver) {
  QWidget* stage = stages(driver)->fileCompressionResultStageViewController();
  const QPointF centre(stage->width() / 2.0, stage->height() / 2.0);
  QEnterEvent enter(centre, centre, stage->mapToGlobal(centre));
  // sendEvent() delivers the event before it returns, which is why the event can live on the
  // stack.
  QApplication::sendEvent(stage, &enter);
}

// ready, once the pointer rests over the result stage and the button has shown.
ScreenshotDriver::Ready hovered(ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
  return [&driver, ready](bool ok, const QString& why) {
    // A failure is passed on as it is, without hovering or settling.
    if (!ok) return ready(ok, why);
    hover(driver);
    driver.settle(ready);
  };
}

}  // namespace

void registerStageScreenshotStates() {
  ScreenshotDriver::registerState(
      QStringLiteral("drop-stage"), [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
        fileList(driver)->removeAllFiles();
        driver.waitUntil(
            [&driver] {
              // The stage area is tested before it is used, and the hint has to be at full
              // opacity, so a half faded one does not end the wait.
              return fileList(driver)->rowCount() == 0 && stages(driver) &&
                     stages(driver)->currentIndex() == FileStageTabViewController::dropStage &&
                     stages(driver)->fileDropStageViewController()->hintOpacity() == 1.0;
            },
            kListTimeout, QStringLiteral("the drop stage was not shown"), ready);
      });

  ScreenshotDriver::registerState(
      QStringLiteral("drop-ring"), [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
        FileStageTabViewController* area = stages(driver);
        // This state does not switch stages itself; with files still listed it fails at once
        // instead of waiting.
        if (!area || area->currentIndex() != FileStageTabViewController::dropStage) {
          ready(false, QStringLiteral("the drop stage is not shown"));
          return;
        }
        FileDropStageViewController* drop = area->fileDropStageViewController();
        // A drag entering the stage, and leaving once the picture is taken.
        drop->originalPDFFileViewDelegateController()->pdfFileViewDidEnter(drop->dropView());
        // The exit follows ready whether or not settling succeeded, so the ring and the dimmed
        // content do not carry over into the next state.
        driver.settle([drop, ready](bool ok, const QString& why) {
          ready(ok, why);
          drop->originalPDFFileViewDelegateController()->pdfFileViewDidExit(drop->dropView());
        });
      });

  ScreenshotDriver::registerState(
      QStringLiteral("result-waiting"), [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
        // Has to come before showFile() adds the file, or compression could begin at once and the
        // waiting state would be missed. The setting stays off after this state.
        model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(false);
        showFile(
            driver, kLargeFile,
            [](const model::CompressedPDFFile* v) { return inState(v, State::waitingForCompressionToBegin); },
            ready);
      });

  ScreenshotDriver::registerState(QStringLiteral("result-compressing"), [](ScreenshotDriver& driver,
                                                                           ScreenshotDriver::Ready ready) {
    showFile(
        driver, kLargeFile,
        [&driver](const model::CompressedPDFFile* v) {
          // The call both starts and stops, so it is made only while the result is waiting; once
          // compression runs, later checks just look.
          if (inState(v, State::waitingForCompressionToBegin))
            stages(driver)->fileCompressionResultStageViewController()->startStopCompressionOfSelectedFile();
          // Once the output has grown to a size the stage shows.
          return inState(v, State::compressing) && v->fileSize() > 0;
        },
        ready, kCompressTimeout);
  });

  ScreenshotDriver::registerState(QStringLiteral("result-successful"), [](ScreenshotDriver& driver,
                                                                          ScreenshotDriver::Ready ready) {
    model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(true);
    showFile(
        driver, kLargeFile,
        [&driver](const model::CompressedPDFFile* v) {
          // Covers a file that was listed while automatic compression was off and is therefore
          // still waiting.
          if (inState(v, State::waitingForCompressionToBegin))
            stages(driver)->fileCompressionResultStageViewController()->startStopCompressionOfSelectedFile();
          return inState(v, State::successful);
        },
        hovered(driver, ready), kCompressTimeout);
  });

  ScreenshotDriver::registerState(QStringLiteral("share-menu"), [](ScreenshotDriver& driver,
                                                                   ScreenshotDriver::Ready ready) {
    showFile(
        driver, kLargeFile, [](const model::CompressedPDFFile* v) { return inState(v, State::successful); },
        [&driver, ready](bool ok, const QString& why) {
          if (!ok) return ready(ok, why);
          FileCompressionResultStageViewController* stage =
              stages(driver)->fileCompressionResultStageViewController();
          hover(driver);
          stage->performStateRelatedAction();
          // The picker may not exist yet right after the action, so the wait checks for null
          // before asking whether it is visible.
          driver.waitUntil(
              [stage] { return stage->sharingServicePicker() && stage->sharingServicePicker()->isVisible(); },
              5, QStringLiteral("the share menu did not open"), ready);
        },
        kCompressTimeout);
  });

  ScreenshotDriver::registerState(
      QStringLiteral("result-failed"), [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
        // The file is written again each time under the same path, so showPath() does not list it
        // twice.
        showPath(
            driver, writeUnreduciblePdf(),
            [](const model::CompressedPDFFile* v) { return inState(v, State::failed); },
            hovered(driver, ready), kCompressTimeout);
      });

  ScreenshotDriver::registerState(
      QStringLiteral("result-password"), [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
        // The short default limit is enough, because the password state is reached without
        // compressing anything.
        showFile(
            driver, kProtectedFile,
            [](const model::CompressedPDFFile* v) { return inState(v, State::passwordProtected); },
            hovered(driver, ready));
      });
}

}  // namespace stages
