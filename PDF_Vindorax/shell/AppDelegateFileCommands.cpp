// The application delegate's file commands besides saving: exporting images and text, opening a
// result in the default viewer, and showing originals in the file manager.
#include "shell/AppDelegate.h"

#include "shell/MainWindowController.h"
#include "shell/RVMainWindow.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/saving/FileExports.h>
#include <model/saving/SaveLocations.h>

#include <platform/Log.h>
#include <platform/desktop/FileManager.h>

#include <QFileInfo>

namespace shell {

void AppDelegate::chooseExportFolder(
    const QString& title, std::function<void(const QString&, const QList<model::OriginalPDFFile*>&)> chosen) {
  // The files are the targets when the command was given, less those removed while the panel was open.
  QList<QPointer<model::OriginalPDFFile>> targets;
  for (model::OriginalPDFFile* file : filesArrayController()->targetFiles()) targets << file;
  if (targets.isEmpty()) return;
  OpenPanelRequest request;
  request.title = title;
  request.prompt = tr("Choose");
  request.directory = model::panelStartFolder(QUrl());
  request.chooseFolders = true;
  request.multipleSelection = false;
  prompter().openPanel(mainWindowController()->window(), request,
                       [targets, chosen = std::move(chosen)](const QList<QUrl>& urls) {
                         if (urls.isEmpty() || !urls.first().isLocalFile()) return;
                         QList<model::OriginalPDFFile*> files;
                         for (const QPointer<model::OriginalPDFFile>& file : targets)
                           if (file && !file->hasBeenDeleted()) files << file;
                         chosen(urls.first().toLocalFile(), files);
                       });
}

void AppDelegate::exportImages() {
  chooseExportFolder(tr("Export Images"),
                     [this](const QString& folder, const QList<model::OriginalPDFFile*>& files) {
                       auto inputs = std::make_shared<model::ExportInputs>();
                       model::exportImages(model::exportItems(files, inputs), folder, inputs);
                       // The folder is shown at once; the images arrive in it one document after the other.
                       platform::revealInFileManager({QUrl::fromLocalFile(folder)}, bus());
                     });
}

void AppDelegate::exportText() {
  chooseExportFolder(tr("Export Text"),
                     [this](const QString& folder, const QList<model::OriginalPDFFile*>& files) {
                       auto inputs = std::make_shared<model::ExportInputs>();
                       model::exportText(
                           model::exportItems(files, inputs), folder, inputs,
                           [this, folder](const QStringList&) {
                             platform::revealInFileManager({QUrl::fromLocalFile(folder)}, bus());
                           },
                           this);
                     });
}

void AppDelegate::openCompressedFile() {
  for (model::OriginalPDFFile* file : filesArrayController()->targetFiles()) {
    model::CompressedPDFFile* version = file->selectedCompressedFile();
    // A result still being made has nothing to show yet.
    if (!version || version->isCompressing() || !QFileInfo::exists(version->tmpFilePath())) continue;
    // A copy named like the original, so that the viewer shows that name and cannot change the result.
    version->temporaryFileURLWithOriginalName([this](const QUrl& url, const QString& error) {
      if (url.isEmpty()) {
        platform::log(QStringLiteral("WARNING: #opCmp4 - ") + error);
        return;
      }
      prompter().openUrl(url);
    });
  }
}

void AppDelegate::reveealInFinder() {
  QList<QUrl> originals;
  for (const model::OriginalPDFFile* file : filesArrayController()->targetFiles()) originals << file->url();
  if (!originals.isEmpty()) platform::revealInFileManager(originals, bus());
}

}  // namespace shell
