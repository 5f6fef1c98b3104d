// The application delegate's saving commands: results over their originals, save as, copies of
// several results, restored originals, the overwrite question and the after-save action. Every
// file goes through the one writer (model::FileWriter).
#include "shell/AppDelegate.h"

#include "shell/MainWindowController.h"
#include "shell/RVMainWindow.h"
#include "shell/SavePanelAccessoryView.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/saving/AfterSaveAction.h>
#include <model/saving/FileWriter.h>
#include <model/saving/SaveLocations.h>
#include <model/saving/SaveStatistics.h>
#include <model/saving/WriteBatch.h>
#include <model/settings/Settings.h>

#include <platform/FileOperations.h>
#include <platform/Log.h>
#include <platform/MainQueue.h>
#include <platform/UserDefaults.h>
#include <platform/desktop/DefaultApplication.h>
#include <platform/desktop/FileManager.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace shell {

namespace {

// Each save command picks its files from the file list, checks that the results can be written,
// asks for a destination or for leave to overwrite, and hands the paths to writeFile(). Panels,
// questions and writes answer through callbacks, so documents are held there in QPointer and
// tested again before use. Completions of result writes record the statistics, while restored
// originals are not recorded. Writes to a chosen destination end in runAfterSaveAction(), directly
// for a single file and through a shared WriteBatch for several; overwriting an original in place
// runs no after-save action.
constexpr char kPdfMimeType[] = "application/pdf";

// A version whose result may be written: compressed successfully and not compressing again.
bool isSavable(const model::CompressedPDFFile* version) {
  // Null counts as not savable, so callers can pass selectedCompressedFile() or a cleared QPointer
  // without a test of their own.
  return version && version->hasBeenSuccessfulyCompressed() && !version->isCompressing();
}

// Gives two spellings of one file the same text for comparison. If /link points to /docs, an
// existing /link/a.pdf becomes /docs/a.pdf. QFileInfo returns an empty canonical path for a file
// that does not exist, as a new destination usually does not, so the absolute path stands in and
// symbolic links stay unresolved in that case.
QString canonicalOrClean(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

QString applicationName() {
  const QString name = QGuiApplication::applicationDisplayName();
  // The display name goes into the overwrite question, which would otherwise have a gap where the
  // name belongs.
  return name.isEmpty() ? QStringLiteral("PDF Vindorax") : name;
}

}  // namespace

// The writer's questions --------------------------------------------------------------------------

void AppDelegate::askToDeletePermanently(const QUrl& destination, const QString& reason,
                                         std::function<void(bool)> answer) {
  // The order of the buttons carries meaning: index 0 deletes and index 1 keeps. The default
  // button below and the test in the callback both rely on it, so a reordering has to change all
  // three together.
  AlertRequest request{
      AlertRequest::Style::critical,
      tr("\"%1\" cannot be moved to the Trash.").arg(QFileInfo(destination.toLocalFile()).fileName()),
      reason + QStringLiteral("\n\n") +
          tr("Do you want to delete it permanently and save the new file in its place?"),
      {tr("Delete Permanently"), tr("Keep the File")},
      {}};
  // Keeping the file is the default, so that confirming without reading does not delete anything.
  request.defaultButton = 1;
  // The member is tested here because the question may come while there is no main window; the
  // alert then gets a null parent. Only button 0 answers true, so every other index keeps the
  // file.
  prompter().alert(m_mainWindowController ? m_mainWindowController->window() : nullptr, request,
                   [answer = std::move(answer)](int button, bool) { answer(button == 0); });
}

void AppDelegate::lookUpDefaultPdfApplication() {
  // The name arrives through a callback, so m_defaultPdfApplicationName keeps its earlier value,
  // at first empty, until then. Readers of the member need a text for the empty case, as
  // runAfterSaveAction() has.
  platform::findDefaultApplicationName(QString::fromLatin1(kPdfMimeType),
                                       [guard = QPointer<AppDelegate>(this)](const QString& name) {
                                         // The delegate may be gone by the time the answer comes,
                                         // hence the guard instead of a plain this.
                                         if (guard) guard->m_defaultPdfApplicationName = name;
                                       });
}

// save: ------------------------------------------------------------------------------------------

void AppDelegate::save() {
  // The versions are collected before the first question, so a change of selection while a
  // question is open does not change what is saved. Whether a version can be written is left to
  // overwriteOriginal(), which checks it at the time of writing.
  QList<QPointer<model::CompressedPDFFile>> versions;
  for (model::OriginalPDFFile* file : filesArrayController()->targetFiles())
    if (model::CompressedPDFFile* version = file->selectedCompressedFile()) versions << version;
  saveVersions(versions);
}

// Works through the queue one version per call. The loop only skips entries whose version or
// original is gone; the first usable one is handled and the call returns. With A, B and C queued
// and A gone, this call asks about B, and the follow-up passed to askToOverwriteOriginals() calls
// again with C alone.
void AppDelegate::saveVersions(QList<QPointer<model::CompressedPDFFile>> versions) {
  while (!versions.isEmpty()) {
    const QPointer<model::CompressedPDFFile> version = versions.takeFirst();
    if (!version || !version->originalFile()) continue;
    const QUrl original = version->originalFile()->url();
    // An original in a temporary location is not overwritten; the user picks a destination
    // instead. saveAs() reads the current targets of the file list and not this queue, so the
    // queue has to end here.
    if (original.isLocalFile() && model::isTemporaryLocation(original.toLocalFile())) {
      platform::log(QStringLiteral("Temporary item found. Save as instead."));
      saveAs();
      return;
    }
    // The second function runs after OK and after Cancel alike, so declining one file still moves
    // on to the next. Both functions capture by value because this call has returned by the time
    // an alert is answered.
    askToOverwriteOriginals(
        [this, version] {
          if (version) overwriteOriginal(version);
        },
        [this, versions] { saveVersions(versions); });
    return;
  }
}

void AppDelegate::confirmOverwriteOriginal(model::CompressedPDFFile* version) {
  askToOverwriteOriginals([this, guard = QPointer<model::CompressedPDFFile>(version)] {
    if (guard) overwriteOriginal(guard);
  });
}

void AppDelegate::saveAllFilesAtOnce() {
  confirmOverwriteAllOriginals();
}

// One question covers the whole list; the files are read from the list only after the answer.
void AppDelegate::confirmOverwriteAllOriginals() {
  askToOverwriteOriginals([this] { overwriteAllOriginals(); });
}

// Calls goOn when overwriting is allowed, then afterwards in either case. Without a question both
// run before this method returns, so callers must not count on a delay.
void AppDelegate::askToOverwriteOriginals(std::function<void()> goOn, std::function<void()> afterwards) {
  // The settings are read on each call, so in a queue of three files, ticking the box and
  // confirming the first lets the other two pass without a question.
  model::Settings settings;
  if (settings.OverwriteOriginalFileSuppress() || settings.MoveReplacedFileToTrash()) {
    goOn();
    if (afterwards) afterwards();
    return;
  }
  prompter().alert(mainWindowController()->window(),
                   {AlertRequest::Style::critical,
                    tr("Do you really want to overwrite the original file?"),
                    tr("You cannot restore the original after quitting %1.").arg(applicationName()),
                    {tr("OK"), tr("Cancel")},
                    tr("Do not show this warning again.")},
                   [goOn = std::move(goOn), afterwards = std::move(afterwards)](int button, bool suppress) {
                     // The store writes the setting at once.
                     if (suppress) model::Settings().setOverwriteOriginalFileSuppress(true);
                     // Index 1 is Cancel in the button list above; any other index goes on.
                     if (button != 1) goOn();
                     if (afterwards) afterwards();
                   });
}

// Checks the version again because a question may have been open since the caller picked it. The
// overwritten mark is set before the write starts, so it already holds while the write is running,
// and the completion takes it back if the write fails.
void AppDelegate::overwriteOriginal(model::CompressedPDFFile* version) {
  if (!isSavable(version) || !version->originalFile()) return;
  if (!version->originalHasBeenOverwrittenSinceLastCompression())
    version->setOriginalHasBeenOverwrittenSinceLastCompression(true);
  writeFile(version->tmpFileURL(), version->originalFile()->url(),
            [this, guard = QPointer<model::CompressedPDFFile>(version)](const QUrl&, bool success) {
              if (!success) {
                if (guard && guard->originalHasBeenOverwrittenSinceLastCompression())
                  guard->setOriginalHasBeenOverwrittenSinceLastCompression(false);
                prompter().beep();
                return;
              }
              // Statistics are recorded only once the file is in place, and only if the version
              // still exists.
              if (guard) model::recordSavedVersion(*guard, platform::UserDefaults::standard());
            });
}

void AppDelegate::overwriteAllOriginals() {
  // Takes the whole list, not just the targets, and passes over files without a savable result.
  for (model::OriginalPDFFile* file : filesArrayController()->files())
    if (model::CompressedPDFFile* version = file->selectedCompressedFile(); isSavable(version))
      overwriteOriginal(version);
}

// saveAs: ----------------------------------------------------------------------------------------

AccessoryFactory AppDelegate::savePanelAccessoryView() {
  // The setting and the viewer name are copied now, so the view shows the state at the time of the
  // request even though the factory runs later, when the panel is built.
  const int current = int(model::Settings().AfterSaveAction());
  const QString viewer = m_defaultPdfApplicationName;
  // The desktop's default may have changed since; the next panel shows it.
  lookUpDefaultPdfApplication();
  return [this, current, viewer](QWidget* parent) -> QWidget* {
    auto* view = new SavePanelAccessoryView(current, viewer, parent);
    // A choice goes to changeAfterSaveAction() as it is made, not when the panel is confirmed.
    // runAfterSaveAction() reads the setting after the write, so the view has nothing to hand back
    // to the save.
    connect(view, &SavePanelAccessoryView::afterSaveActionChosen, this, &AppDelegate::changeAfterSaveAction);
    return view;
  };
}

// Common ground for saveAs() and restoreFile(). Callers adjust the returned request before showing
// it: saveAs() fills in the tags, and restoreFile() turns the tag field off.
SavePanelRequest AppDelegate::makeSavePanel(const QUrl& directoryURL, const QString& fileName) {
  SavePanelRequest request;
  request.title = tr("Save");
  request.proposedName = fileName;
  request.nameFilter = tr("PDF files (*.pdf *.PDF)");
  request.defaultSuffix = QStringLiteral("pdf");
  request.directory = directoryURL;
  request.prompt = tr("Save");
  request.showsTagField = true;
  request.accessory = savePanelAccessoryView();
  return request;
}

void AppDelegate::saveAs() {
  const QList<model::OriginalPDFFile*> targets = filesArrayController()->targetFiles();
  if (targets.isEmpty()) return;
  // A single file gets a save panel with its own name and tags; several files can only share a
  // folder, so they go the way of the copies.
  if (targets.size() != 1) {
    saveFilesAsCopies(targets);
    return;
  }
  model::OriginalPDFFile* file = targets.first();
  model::CompressedPDFFile* version = file->selectedCompressedFile();
  if (!isSavable(version)) return;
  const model::Settings settings;
  SavePanelRequest request =
      makeSavePanel(model::panelStartFolder(model::saveDirectory(settings, file->url())),
                    model::proposedSaveName(file->title(), file->fullTitle(), settings.Postfix(),
                                            settings.AppendPostfix()));
  request.tags = file->fileTagValues();
  prompter().savePanelWithTags(
      mainWindowController()->window(), request,
      [this, guard = QPointer<model::CompressedPDFFile>(version)](const QUrl& destination,
                                                                  const QStringList& tags) {
        // Stands before the test for an empty destination so that the button titles are reset
        // after a cancelled panel too.
        mainWindowController()->updateSaveButtonTitles(Qt::NoModifier);
        if (destination.isEmpty()) return;
        // The result may have been compressed again, or its file removed, while the panel was open.
        if (!isSavable(guard)) {
          platform::log(QStringLiteral("WARNING: #svAs3c - The result changed before it could be saved."));
          prompter().beep();
          return;
        }
        writeFile(guard->tmpFileURL(), destination, [this, guard, tags](const QUrl& saved, bool success) {
          if (!success) {
            prompter().beep();
            return;
          }
          if (guard) model::recordSavedVersion(*guard, platform::UserDefaults::standard());
          // Keeps the folder, not the file: saving to /docs/out/a.pdf stores /docs/out.
          model::Settings().setLastSaveURL(
              QUrl::fromLocalFile(QFileInfo(saved.toLocalFile()).absolutePath()));
          // Tags are written 0.1 seconds after the completion, and the after-save action below
          // does not wait for them. The function captures only the path and the tags, so it needs
          // neither the version nor the panel.
          platform::MainQueue::after(
              AppDelay::tagsAfterSave,
              [saved, tags] {
                const QString path = saved.toLocalFile();
                const platform::Result<> written = platform::writeTags(path, tags);
                if (!written) {
                  platform::log(QStringLiteral("ERROR: #4wiGULWD - ") + written.error);
                  return;
                }
                // A write can report success although the file system drops the tags, so they are
                // read back. With no tags an empty answer is expected, and the check is skipped.
                QStringList kept;
                if (!tags.isEmpty() && platform::readTags(path, &kept) && kept.isEmpty())
                  platform::log(QStringLiteral("WARNING: #4wiGULWD - The file system of ") + path +
                                QStringLiteral(" keeps no tags; the tags were not kept."));
              },
              this);
          runAfterSaveAction(model::SavedFiles::one, {saved});
        });
      });
}

// Copies of several results -------------------------------------------------------------------------

void AppDelegate::saveAllFilesAtOnceAsCopy() {
  saveFilesAsCopies(filesArrayController()->files());
}

void AppDelegate::saveFilesAsCopies(const QList<model::OriginalPDFFile*>& files) {
  OpenPanelRequest request;
  request.title = tr("Save Copies");
  request.prompt = tr("Choose");
  request.chooseFolders = true;
  request.multipleSelection = false;
  // An empty list has no first file to derive a folder from, so an empty URL is passed instead.
  request.directory = model::panelStartFolder(
      model::saveDirectory(model::Settings(), files.isEmpty() ? QUrl() : files.first()->url()));
  request.accessory = savePanelAccessoryView();
  // The list is fixed when the command is given; files removed while the panel is open are dropped
  // in the callback.
  QList<QPointer<model::OriginalPDFFile>> guarded;
  for (model::OriginalPDFFile* file : files) guarded << file;
  prompter().openPanel(mainWindowController()->window(), request, [this, guarded](const QList<QUrl>& chosen) {
    if (chosen.isEmpty() || !chosen.first().isLocalFile()) return;
    QList<model::OriginalPDFFile*> still;
    for (const QPointer<model::OriginalPDFFile>& file : guarded)
      if (file && !file->hasBeenDeleted()) still << file;
    writeCopies(chosen.first().toLocalFile(), still);
  });
}

void AppDelegate::writeCopies(const QString& folder, const QList<model::OriginalPDFFile*>& files) {
  // A planned write. The destinations are settled first and written later because the overwrite
  // question may come between, and the version can vanish or be compressed again in that time.
  struct Copy {
    QPointer<model::CompressedPDFFile> version;
    QString destination;
    bool overwritesAnOriginal = false;
  };
  const model::Settings settings;
  // Shared by the completions of all copies, which keep it alive after this method returns. It
  // hands the written files to one after-save action instead of one for each copy.
  auto batch = std::make_shared<model::WriteBatch>(
      [this](const QList<QUrl>& written) { runAfterSaveAction(model::SavedFiles::copies, written); });
  // A copy named like an original in that original's folder would take its place.
  QSet<QString> originals;
  // Covers every file in the list, not only those being copied, since a copy can land on the
  // original of a file outside the selection.
  for (model::OriginalPDFFile* file : filesArrayController()->files())
    originals.insert(canonicalOrClean(file->url().toLocalFile()));
  QList<Copy> copies;
  bool overwritesOriginals = false;
  for (model::OriginalPDFFile* file : files) {
    model::CompressedPDFFile* version = file->selectedCompressedFile();
    // Only results: a failed or unfinished version has nothing worth a file.
    if (!isSavable(version)) continue;
    // The path that reserve() returns is the one to use from here on; an empty one leaves this
    // result out.
    const QString destination = batch->reserve(model::copyDestination(
        folder, file->url().toLocalFile(), file->title(), settings.Postfix(), settings.AppendPostfix()));
    if (destination.isEmpty()) continue;
    const bool overwrites = originals.contains(canonicalOrClean(destination));
    overwritesOriginals = overwritesOriginals || overwrites;
    copies.append({version, destination, overwrites});
  }
  const auto writeAll = [this, batch, copies] {
    for (const Copy& copy : copies) {
      if (!isSavable(copy.version)) continue;
      if (copy.overwritesAnOriginal && !copy.version->originalHasBeenOverwrittenSinceLastCompression())
        copy.version->setOriginalHasBeenOverwrittenSinceLastCompression(true);
      // Every started() needs its completed(), which is why the completion below reports failures
      // to the batch as well.
      batch->started();
      writeFile(copy.version->tmpFileURL(), QUrl::fromLocalFile(copy.destination),
                [this, batch, guard = copy.version](const QUrl& destination, bool success) {
                  if (success && guard)
                    model::recordSavedVersion(*guard, platform::UserDefaults::standard());
                  else if (!success)
                    prompter().beep();
                  batch->completed(destination, success);
                });
    }
  };
  // One question stands for the whole batch. If one of ten copies would replace an original,
  // Cancel writes none of the ten.
  if (overwritesOriginals)
    askToOverwriteOriginals(writeAll);
  else
    writeAll();
}

// restoreFile: ------------------------------------------------------------------------------------

void AppDelegate::restoreFile() {
  const QList<model::OriginalPDFFile*> targets = filesArrayController()->targetFiles();
  if (targets.size() == 1) {
    model::OriginalPDFFile* file = targets.first();
    SavePanelRequest request = makeSavePanel(file->url(), file->fullTitle());
    // The kept original keeps its own tags.
    request.showsTagField = false;
    prompter().savePanel(mainWindowController()->window(), request,
                         [this, guard = QPointer<model::OriginalPDFFile>(file)](const QUrl& destination) {
                           if (destination.isEmpty() || !guard) return;
                           if (!guard->hasFinishedCopyingFileToTempURLInBackground()) {
                             // Half a working copy is no original to put back.
                             platform::log(QStringLiteral("ERROR: #4iukekeK - ") + destination.toString() +
                                           QStringLiteral(" (the kept original is not complete)"));
                             prompter().beep();
                             return;
                           }
                           // The source is the working copy kept for the original, not a
                           // compressed result, so no saved version is recorded.
                           writeFile(
                               guard->tmpFileURL(), destination, [this](const QUrl& restored, bool success) {
                                 if (!success) {
                                   prompter().beep();
                                   platform::log(QStringLiteral("ERROR: #4iukekeK - ") + restored.toString());
                                   return;
                                 }
                                 runAfterSaveAction(model::SavedFiles::one, {restored});
                               });
                         });
    return;
  }
  OpenPanelRequest request;
  request.title = tr("Restore Originals");
  request.prompt = tr("Save");
  request.directory = model::panelStartFolder(QUrl());
  request.chooseFolders = true;
  request.multipleSelection = false;
  request.accessory = savePanelAccessoryView();
  prompter().openPanel(mainWindowController()->window(), request, [this](const QList<QUrl>& chosen) {
    if (!chosen.isEmpty() && chosen.first().isLocalFile()) restoreInto(chosen.first().toLocalFile());
  });
}

void AppDelegate::restoreInto(const QString& folder) {
  // The targets are read after the folder was chosen, so the selection at that moment counts,
  // unlike in saveFilesAsCopies(), which fixes its list beforehand.
  const QList<model::OriginalPDFFile*> targets = filesArrayController()->targetFiles();
  if (targets.isEmpty()) return;
  auto batch = std::make_shared<model::WriteBatch>(
      [this](const QList<QUrl>& written) { runAfterSaveAction(model::SavedFiles::restores, written); });
  for (model::OriginalPDFFile* file : targets) {
    if (!file->hasFinishedCopyingFileToTempURLInBackground()) {
      platform::log(QStringLiteral("ERROR: #4iukekeK - ") + file->url().toString() +
                    QStringLiteral(" (the kept original is not complete)"));
      prompter().beep();
      // One incomplete working copy does not stop the others.
      continue;
    }
    // Originals keep their own file names: /docs/a.pdf restored into /out is proposed as
    // /out/a.pdf. Files from different folders can share a name, so the path goes through
    // reserve() first.
    const QString destination =
        batch->reserve(QDir(folder).filePath(QFileInfo(file->url().toLocalFile()).fileName()));
    if (destination.isEmpty()) continue;
    batch->started();
    writeFile(file->tmpFileURL(), QUrl::fromLocalFile(destination),
              [this, batch](const QUrl& restored, bool success) {
                if (!success) {
                  prompter().beep();
                  platform::log(QStringLiteral("ERROR: #4iukekeK - ") + restored.toString());
                }
                // Called after a failure too, so that the batch can account for each write it was
                // told about.
                batch->completed(restored, success);
              });
  }
}

// The after-save action ------------------------------------------------------------------------------

void AppDelegate::runAfterSaveAction(model::SavedFiles saved, const QList<QUrl>& files) {
  // The setting, the kind of save and the files together decide the step; below, only the files
  // named in the plan are used, not the list passed in.
  const model::AfterSavePlan plan = model::afterSavePlan(model::Settings().AfterSaveAction(), saved, files);
  switch (plan.step) {
    case model::AfterSavePlan::Step::nothing:
      return;
    case model::AfterSavePlan::Step::reveal:
      platform::revealInFileManager(plan.files, bus());
      return;
    case model::AfterSavePlan::Step::open:
      openFilesInViewer(plan.files);
      return;
    case model::AfterSavePlan::Step::askThenOpen: {
      const QString viewer =
          m_defaultPdfApplicationName.isEmpty() ? tr("the default PDF viewer") : m_defaultPdfApplicationName;
      const int count = int(plan.files.size());
      // QString::arg() fills the lowest-numbered marker first, so the count must come before the
      // viewer. Twelve files with no known viewer read: Do you really want to open 12 files in the
      // default PDF viewer?
      prompter().alert(mainWindowController()->window(),
                       {AlertRequest::Style::warning,
                        tr("You are about to open %1 files.").arg(count),
                        tr("Do you really want to open %1 files in %2?").arg(count).arg(viewer),
                        {tr("OK"), tr("Cancel")},
                        {}},
                       [this, files = plan.files](int button, bool) {
                         if (button != 1) openFilesInViewer(files);
                       });
      return;
    }
  }
}

void AppDelegate::openFilesInViewer(const QList<QUrl>& files) {
  // A file that cannot be opened is logged, and the loop goes on with the next.
  for (const QUrl& file : files)
    if (!prompter().openUrl(file))
      platform::log(QStringLiteral("WARNING: #opVw2 - could not open ") + file.toString());
}

}  // namespace shell
