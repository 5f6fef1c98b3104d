// The saving and file commands of the application delegate on real files: save over the original,
// save as with a postfix and tags, copies of all results, restores, exports, reveal and the
// after-save action, with a fake file manager on a private session bus.
#include "UiTestSupport.h"

#include <PrivateSessionBus.h>

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/saving/FileWriter.h>
#include <model/saving/SaveLocations.h>
#include <model/settings/Settings.h>

#include <platform/FileOperations.h>
#include <platform/UserDefaults.h>

#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

namespace {

using desktoptest::FakeFileManager;
using desktoptest::PrivateSessionBus;
using uitest::AppHarness;

// The tests run the application delegate's commands in a harness whose prompter answers every
// panel and question from values set beforehand and records what was asked, beeped and opened. A
// test writes PDFs, has them compressed and selected, sets the answers, runs a command, waits for
// the writes and then compares bytes on disk. The answers must be set before the command, since
// the panels are recorded by the time it returns. File manager checks run only with a private
// session bus. A file that cannot be opened reads as empty bytes here.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file's URI as the file manager gets it.
QString uri(const QString& path) {
  return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// The Trash of the freedesktop layout, in the user's data folder; the trashed files themselves lie
// in its "files" subfolder.
QString trashFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

// The contents of the files in the Trash.
QList<QByteArray> trashedContents() {
  QList<QByteArray> contents;
  // Hidden files are listed too, so a trashed dot file would count. The iterator promises no
  // order, so tests with several files look for each content instead of comparing lists.
  QDirIterator it(trashFolder() + QStringLiteral("/files"), QDir::Files | QDir::Hidden);
  while (it.hasNext()) contents << readAll(it.next());
  return contents;
}

// Sorted by name and without subfolders, so a whole folder can be compared with a fixed list.
QStringList namesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Creates the parent folders first, because opening a file for writing does not. A short write
// counts as failure.
bool writeText(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Each test gets its own bus, file manager and application. Without a running bus the file manager
// stays null and the tests skip the checks that need it.
class SavingCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The desktop's default PDF application, which the after-save question names.
    ASSERT_TRUE(writeText(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                              QStringLiteral("/mimeapps.list"),
                          "[Default Applications]\napplication/pdf=vindorax-test-viewer.desktop\n"));
    // The file name has to match the entry in mimeapps.list above. Its Name, "Test Viewer", is
    // what the question about opening many files must show.
    ASSERT_TRUE(writeText(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                              QStringLiteral("/applications/vindorax-test-viewer.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Test Viewer\nExec=true %f\n"));
    if (m_bus.isRunning()) {
      // The fake file manager joins the bus before the application does, so it is there for the
      // first reveal.
      m_fileManager = std::make_unique<FakeFileManager>(m_bus.connect(QStringLiteral("files")));
      h = std::make_unique<AppHarness>(m_bus.connect(QStringLiteral("app")));
    } else {
      h = std::make_unique<AppHarness>();
    }
    // Trash left by an earlier test would show up in trashedContents(), which some tests compare
    // exactly or expect to be empty.
    QDir(trashFolder()).removeRecursively();
    h->launch();
  }
  // The application goes first, while the bus and the file manager it talks to still exist.
  void TearDown() override { h.reset(); }

  model::FilesArrayController* files() { return h->app().filesArrayController(); }
  // Adds the files, waits for their results and selects them all.
  QList<model::OriginalPDFFile*> addCompressed(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    files()->addFiles(urls);
    // EXPECT is used in the helpers that return a value, as ASSERT only compiles in functions
    // returning void. A failure here is reported, but the test goes on.
    EXPECT_TRUE(h->settleFiles());
    // Collected in the order of the paths, not of the list, so added[i] belongs to paths[i]. A
    // path that is not in the list is left out, which would shift the later ones.
    QList<model::OriginalPDFFile*> added;
    for (const QString& path : paths)
      for (model::OriginalPDFFile* file : files()->files())
        if (file->url() == QUrl::fromLocalFile(path)) added << file;
    for (model::OriginalPDFFile* file : added)
      EXPECT_TRUE(file->selectedCompressedFile() &&
                  file->selectedCompressedFile()->hasBeenSuccessfulyCompressed())
          << file->url().toString().toStdString();
    // The selection is what commands such as save, save as and restore work on.
    select(added);
    return added;
  }
  // The controller takes plain QObject pointers, hence the copy into a second list.
  void select(const QList<model::OriginalPDFFile*>& chosen) {
    QList<QObject*> objects;
    for (model::OriginalPDFFile* file : chosen) objects << file;
    files()->setSelectedObjects(objects);
  }
  QString writeUserPdf(const QString& name, int padding = 20000) {
    const QString path = h->userPath(name);
    EXPECT_TRUE(uitest::writeSimplePdf(path, padding));
    return path;
  }
  // Waits until no file is being written, then moves the harness clock on by 1.0 and runs the
  // pending events so that delayed work such as the tags is done too. The return value tells only
  // whether the writes ended in time.
  bool settleWrites() {
    const bool idle = h->settle([&] { return h->app().numberOfFilesBeingWritten() == 0; });
    // The tags follow the completions a moment later.
    h->clock().advance(1.0);
    QCoreApplication::processEvents();
    return idle;
  }
  // The compressed bytes in the result's temporary file, which a saved copy has to equal. The file
  // must have a selected result; addCompressed() checks that.
  QByteArray resultOf(model::OriginalPDFFile* file) {
    return readAll(file->selectedCompressedFile()->tmpFilePath());
  }
  // One inner list for each request to the file manager, holding the URIs shown together. Without
  // a file manager the list is empty, so waiting for an entry is only useful behind a check of
  // m_fileManager.
  QList<QStringList> revealed() const {
    return m_fileManager ? m_fileManager->shownItems : QList<QStringList>();
  }
  // Read through a new Settings object, so the tests see the stored count and not a value held by
  // the application.
  qint64 saves() const { return model::Settings().NumberOfCompressedFileSaves(); }

  // Members are destroyed in reverse order, so the bus has to stay first to outlive both objects
  // connected to it.
  PrivateSessionBus m_bus;
  std::unique_ptr<FakeFileManager> m_fileManager;
  std::unique_ptr<AppHarness> h;
};

TEST_F(SavingCommandsTest, SaveOverTheOriginalPutsTheOldFileInTheTrash) {
  const QString original = writeUserPdf(QStringLiteral("Report.pdf"));
  // Read before the command runs, as the path holds the compressed bytes afterwards.
  const QByteArray old = readAll(original);
  model::OriginalPDFFile* file = addCompressed({original}).first();
  // Triggered through the action, so the link from the menu command to the delegate is tested as
  // well.
  h->app().actions()->action(shell::Command::save)->trigger();
  ASSERT_TRUE(settleWrites());
  EXPECT_TRUE(h->prompter().alerts.isEmpty());
  EXPECT_EQ(readAll(original), resultOf(file));
  EXPECT_EQ(trashedContents(), QList<QByteArray>{old});
  EXPECT_TRUE(file->selectedCompressedFile()->originalHasBeenOverwrittenSinceLastCompression());
  EXPECT_EQ(saves(), 1);
  EXPECT_EQ(h->prompter().beeps, 0);
}

TEST_F(SavingCommandsTest, WithoutTheTrashSaveAsksAndItsCheckBoxSilencesLaterSaves) {
  model::Settings().setMoveReplacedFileToTrash(false);
  const QString original = writeUserPdf(QStringLiteral("Letter.pdf"));
  const QByteArray old = readAll(original);
  model::OriginalPDFFile* file = addCompressed({original}).first();
  h->prompter().tickSuppression = true;
  // The answer is the index of the button: with the buttons OK and Cancel, 0 agrees and 1 cancels.
  h->prompter().answer = [](const shell::AlertRequest&) { return 1; };  // Cancel
  h->app().save();
  ASSERT_EQ(h->prompter().alerts.size(), 1);
  // This refers into the recorded list, so it is used up before the next command, which could
  // append to that list.
  const shell::AlertRequest& alert = h->prompter().alerts.first();
  EXPECT_EQ(alert.message, QStringLiteral("Do you really want to overwrite the original file?"));
  EXPECT_TRUE(
      alert.informativeText.startsWith(QStringLiteral("You cannot restore the original after quitting ")));
  EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
  EXPECT_EQ(alert.suppressionTitle, QStringLiteral("Do not show this warning again."));
  ASSERT_TRUE(settleWrites());
  EXPECT_EQ(readAll(original), old);
  // The ticked box is stored even though the question was cancelled.
  EXPECT_TRUE(model::Settings().OverwriteOriginalFileSuppress());

  // Ticked once: neither save nor save all asks again, and the old file is replaced.
  h->app().saveAllFilesAtOnce();
  ASSERT_TRUE(settleWrites());
  EXPECT_EQ(h->prompter().alerts.size(), 1);
  EXPECT_EQ(readAll(original), resultOf(file));
  // With the setting off the old file is replaced for good and leaves nothing in the Trash.
  EXPECT_TRUE(trashedContents().isEmpty());
}

TEST_F(SavingCommandsTest, AnOriginalInATemporaryFolderIsSavedAsACopyInstead) {
  const QString original = h->writePdf(QStringLiteral("attachment.pdf"));
  // The case only means something if the harness's folder counts as temporary, so that is checked
  // first.
  ASSERT_TRUE(model::isTemporaryLocation(original));
  const QByteArray old = readAll(original);
  addCompressed({original});
  h->app().save();
  // Save turns into save as here: one panel, no question about overwriting, and the original keeps
  // its bytes.
  ASSERT_EQ(h->prompter().savePanels.size(), 1);
  EXPECT_EQ(h->prompter().savePanels.first().proposedName, QStringLiteral("attachment.pdf"));
  EXPECT_TRUE(h->prompter().alerts.isEmpty());
  ASSERT_TRUE(settleWrites());
  EXPECT_EQ(readAll(original), old);
}

TEST_F(SavingCommandsTest, SaveAsProposesThePostfixWritesTheTagsAndShowsTheFile) {
  model::Settings settings;
  settings.setPostfix(QStringLiteral(" -compressed"));
  settings.setAppendPostfix(true);
  settings.setSaveDesternation(model::SaveDesternationType::originalFolder);
  settings.setAfterSaveAction(model::AfterSaveActionType::revealInFileManager);
  const QString original = writeUserPdf(QStringLiteral("Report.pdf"));
  model::OriginalPDFFile* file = addCompressed({original}).first();
  const QString saved = h->userPath(QStringLiteral("Report -compressed.pdf"));
  // The prompter returns this URL and these tags as if the user had entered them; the proposed
  // name is checked separately below.
  h->prompter().nextSavePanel = QUrl::fromLocalFile(saved);
  h->prompter().nextSaveTags = {QStringLiteral("Work"), QStringLiteral("Blue")};
  h->app().actions()->action(shell::Command::saveAs)->trigger();
  ASSERT_EQ(h->prompter().savePanels.size(), 1);
  const shell::SavePanelRequest& panel = h->prompter().savePanels.first();
  EXPECT_EQ(panel.proposedName, QStringLiteral("Report -compressed.pdf"));
  // The panel gets the URL of the original itself, not that of its folder.
  EXPECT_EQ(panel.directory, QUrl::fromLocalFile(original));
  EXPECT_TRUE(panel.showsTagField);
  EXPECT_TRUE(bool(panel.accessory));
  ASSERT_TRUE(settleWrites());
  EXPECT_EQ(readAll(saved), resultOf(file));
  QStringList tags;
  ASSERT_TRUE(platform::readTags(saved, &tags));
  EXPECT_EQ(tags, (QStringList{QStringLiteral("Work"), QStringLiteral("Blue")}));
  // Only the folder of the saved file is remembered, not its name.
  EXPECT_EQ(model::Settings().LastSaveURL(), QUrl::fromLocalFile(QFileInfo(saved).absolutePath()));
  EXPECT_EQ(saves(), 1);
  if (m_fileManager) {
    // The reveal travels over the bus and can arrive after the write has ended, so the test waits
    // for it.
    ASSERT_TRUE(h->settle([&] { return !revealed().isEmpty(); }));
    EXPECT_EQ(revealed(), QList<QStringList>{{uri(saved)}});
  }
}

TEST_F(SavingCommandsTest, ACopyThatFailsBeepsAndLeavesNoTrace) {
  const QString original = writeUserPdf(QStringLiteral("Scan.pdf"));
  addCompressed({original});
  // The folder does not exist, so the write must fail. The panel itself succeeds, which puts the
  // failure in the writing step.
  h->prompter().nextSavePanel = QUrl::fromLocalFile(h->userPath(QStringLiteral("no-such-folder/Scan.pdf")));
  h->app().saveAs();
  ASSERT_TRUE(settleWrites());
  EXPECT_EQ(h->prompter().beeps, 1);
  // A failed write must also leave the list of URLs being written, or the application would go on
  // counting it as under way.
  EXPECT_TRUE(h->app().urlsBeeingWritten().isEmpty());
  EXPECT_EQ(saves(), 0);
  // Neither the count of saves nor the last folder may change, as both are for successful saves.
  EXPECT_TRUE(model::Settings().LastSaveURL().isEmpty());
}

TEST_F(SavingCommandsTest, CopiesOfAllResultsAskBeforeOpeningElevenFilesNotTen) {
  model::Settings().setAfterSaveAction(model::AfterSaveActionType::openInDefaultViewer);
  QStringList originals;
  for (int i = 1; i <= 12; ++i) originals << writeUserPdf(QStringLiteral("in/File %1.pdf").arg(i));
  QList<model::OriginalPDFFile*> added = addCompressed(originals);
  // One result compressing again: it has nothing to copy yet.
  model::CompressedPDFFile* again = added.last()->selectedCompressedFile();
  // The last entry is File 12, because addCompressed() keeps the order of the paths. Marking it as
  // compressing leaves 12 - 1 = 11 results to copy.
  again->setIsCompressing(true);
  const QString out = h->userPath(QStringLiteral("out"));
  ASSERT_TRUE(QDir().mkpath(out));
  h->prompter().nextOpenPanel = {QUrl::fromLocalFile(out)};
  h->prompter().answer = [](const shell::AlertRequest&) { return 1; };  // Cancel
  h->app().saveAllFilesAtOnceAsCopy();
  ASSERT_TRUE(settleWrites());
  // Cancelling the question stops only the opening; the eleven copies are already written and
  // stay, and they count as saves.
  EXPECT_EQ(namesIn(out).size(), 11);
  EXPECT_FALSE(namesIn(out).contains(QStringLiteral("File 12.pdf")));
  EXPECT_EQ(saves(), 11);
  ASSERT_EQ(h->prompter().alerts.size(), 1);
  EXPECT_EQ(h->prompter().alerts.first().message, QStringLiteral("You are about to open 11 files."));
  EXPECT_EQ(h->prompter().alerts.first().informativeText,
            QStringLiteral("Do you really want to open 11 files in Test Viewer?"));
  EXPECT_TRUE(h->prompter().opened.isEmpty());

  // Ten: opened at once, in list order, without the question.
  again->setIsCompressing(false);
  // Indexes 10 and 11 are File 11 and File 12, so ten files stay in the list.
  files()->removeFiles({added[10], added[11]});
  h->app().saveAllFilesAtOnceAsCopy();
  ASSERT_TRUE(settleWrites());
  // The Cancel answer is still set, so a question at ten files would show twice: as a second alert
  // and as an empty list of opened files.
  EXPECT_EQ(h->prompter().alerts.size(), 1);
  EXPECT_EQ(h->prompter().opened.size(), 10);
}

TEST_F(SavingCommandsTest, CopiesIntoTheOriginalsFolderAskBeforeTheyReplaceAnOriginal) {
  // Without the Trash a replaced original could not be got back, which is why the copy has to ask.
  model::Settings().setMoveReplacedFileToTrash(false);
  const QString first = writeUserPdf(QStringLiteral("same/A.pdf"));
  const QString second = writeUserPdf(QStringLiteral("other/A.pdf"));
  const QByteArray firstBytes = readAll(first);
  const QByteArray secondBytes = readAll(second);
  addCompressed({first, second});
  // The target is the folder of the first original. The second has the same file name but lives
  // elsewhere, so both copies want the name A.pdf.
  h->prompter().nextOpenPanel = {QUrl::fromLocalFile(QFileInfo(first).absolutePath())};
  h->prompter().answer = [](const shell::AlertRequest&) { return 1; };  // Cancel
  h->app().saveAllFilesAtOnceAsCopy();
  ASSERT_TRUE(settleWrites());
  ASSERT_EQ(h->prompter().alerts.size(), 1);
  EXPECT_EQ(h->prompter().alerts.first().message,
            QStringLiteral("Do you really want to overwrite the original file?"));
  EXPECT_EQ(readAll(first), firstBytes);
  // Cancel drops the whole batch: the second file is not copied under another name either.
  EXPECT_EQ(namesIn(QFileInfo(first).absolutePath()), QStringList{QStringLiteral("A.pdf")});

  // Agreed: the first replaces its original, the second, of the same name, gets a name of its own.
  h->prompter().answer = [](const shell::AlertRequest&) { return 0; };
  h->app().saveAllFilesAtOnceAsCopy();
  ASSERT_TRUE(settleWrites());
  // In name order "A 2.pdf" comes before "A.pdf", since a space sorts before a dot.
  EXPECT_EQ(namesIn(QFileInfo(first).absolutePath()),
            (QStringList{QStringLiteral("A 2.pdf"), QStringLiteral("A.pdf")}));
  EXPECT_NE(readAll(first), firstBytes);
  // The second original lies outside the chosen folder and must not change.
  EXPECT_EQ(readAll(second), secondBytes);
}

TEST_F(SavingCommandsTest, RestoringThreeOriginalsShowsThemInOneWindow) {
  model::Settings().setAfterSaveAction(model::AfterSaveActionType::revealInFileManager);
  QStringList originals;
  QList<QByteArray> contents;
  for (const char* name : {"r1.pdf", "r2.pdf", "r3.pdf"}) {
    originals << writeUserPdf(QStringLiteral("restore/") + QLatin1String(name));
    contents << readAll(originals.last());
  }
  QList<model::OriginalPDFFile*> added = addCompressed(originals);
  h->app().save();
  ASSERT_TRUE(settleWrites());
  // Makes sure the save really changed the file; otherwise the comparison after the restore would
  // prove nothing.
  ASSERT_NE(readAll(originals.first()), contents.first());

  // The originals' own folder is chosen, so the restore writes over the compressed files.
  h->prompter().nextOpenPanel = {QUrl::fromLocalFile(h->userPath(QStringLiteral("restore")))};
  h->app().restoreFile();
  ASSERT_TRUE(settleWrites());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(readAll(originals[i]), contents[i]) << i;
  EXPECT_EQ(saves(), 3);  // the saves only; restores add nothing
  if (m_fileManager) {
    ASSERT_TRUE(h->settle([&] { return !revealed().isEmpty(); }));
    // One request holds all three files. As this counts the whole test, it also shows that the
    // save over the originals revealed nothing, although the after-save action is set to reveal.
    ASSERT_EQ(revealed().size(), 1);
    QStringList expected;
    for (const QString& original : originals) expected << uri(original);
    EXPECT_EQ(revealed().first(), expected);
  }
}

TEST_F(SavingCommandsTest, TextExportNeverReplacesAFileAndShowsTheFolder) {
  const QString first = writeUserPdf(QStringLiteral("one/Notes.pdf"));
  const QString second = writeUserPdf(QStringLiteral("two/Notes.pdf"));
  addCompressed({first, second});
  const QString out = h->userPath(QStringLiteral("text"));
  ASSERT_TRUE(QDir().mkpath(out));
  // A file of the user's already has the name that both exports would take, so they must move on
  // to "Notes 2.txt" and "Notes 3.txt".
  QFile existing(out + QStringLiteral("/Notes.txt"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("mine");
  existing.close();
  // Kept for the last check: the image export must not leave the process in another working
  // directory.
  const QString workingDirectory = QDir::currentPath();
  h->prompter().nextOpenPanel = {QUrl::fromLocalFile(out)};
  h->app().exportText();
  // The export is awaited by its outcome, the existing file plus two new ones, and not through the
  // count of files being written.
  ASSERT_TRUE(h->settle([&] { return namesIn(out).size() == 3; }));
  EXPECT_EQ(namesIn(out), (QStringList{QStringLiteral("Notes 2.txt"), QStringLiteral("Notes 3.txt"),
                                       QStringLiteral("Notes.txt")}));
  EXPECT_EQ(readAll(out + QStringLiteral("/Notes.txt")), QByteArray("mine"));
  EXPECT_TRUE(readAll(out + QStringLiteral("/Notes 2.txt")).contains("Hello"));
  if (m_fileManager) {
    ASSERT_TRUE(h->settle([&] { return !revealed().isEmpty(); }));
    // An export shows the target folder itself, not the files in it.
    EXPECT_EQ(revealed().last(), QStringList{uri(out)});
  }

  // Image export of documents without images writes nothing, shows the folder at once and leaves
  // the process where it was.
  const int shown = int(revealed().size());
  h->app().exportImages();
  if (m_fileManager) {
    EXPECT_TRUE(h->settle([&] { return revealed().size() == shown + 1; }));
  }
  // The condition is never true, so this simply runs the application for a second and gives an
  // unwanted file time to appear.
  h->settle([] { return false; }, std::chrono::seconds(1));
  EXPECT_EQ(namesIn(out).size(), 3);
  EXPECT_EQ(QDir::currentPath(), workingDirectory);
}

TEST_F(SavingCommandsTest, RevealAndOpenWorkOnTheTargets) {
  const QString original = writeUserPdf(QStringLiteral("show/Shown.pdf"));
  addCompressed({original});
  h->app().reveealInFinder();
  if (m_fileManager) {
    ASSERT_TRUE(h->settle([&] { return !revealed().isEmpty(); }));
    // The target of a reveal is the original file, even though a compressed result exists.
    EXPECT_EQ(revealed().first(), QStringList{uri(original)});
  }
  h->app().openCompressedFile();
  ASSERT_TRUE(h->settle([&] { return !h->prompter().opened.isEmpty(); }));
  // Only the name is compared, as the opened file may lie in a different folder from the original.
  EXPECT_EQ(QFileInfo(h->prompter().opened.first().toLocalFile()).fileName(), QStringLiteral("Shown.pdf"));
}

// Real documents, every command once, each checked on disk.
TEST_F(SavingCommandsTest, OnRealDocumentsEveryCommandDoesItsWorkOnDisk) {
  QStringList originals;
  QList<QByteArray> oldContents;
  for (const char* name : {"pdfjs-tracemonkey.pdf", "ocrmypdf-multipage.pdf"}) {
    const QString corpus = testsupport::corpusFile(QString::fromLatin1(name));
    // One missing document skips the whole test, since the later steps count on both.
    if (corpus.isEmpty()) GTEST_SKIP() << testsupport::corpusMissing(QString::fromLatin1(name)).toStdString();
    originals << h->userPath(QStringLiteral("real/") + QLatin1String(name));
    QDir().mkpath(QFileInfo(originals.last()).absolutePath());
    // The commands overwrite their originals, so they work on copies and the corpus stays as it
    // is.
    ASSERT_TRUE(QFile::copy(corpus, originals.last()));
    // QFile::copy() takes over the permissions, so a copy of a read-only document could not be
    // written to.
    QFile::setPermissions(originals.last(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    oldContents << readAll(originals.last());
  }
  QList<QUrl> urls;
  for (const QString& original : originals) urls << QUrl::fromLocalFile(original);
  files()->addFiles(urls);
  // Real documents take longer, so this wait has a limit of its own. A file counts once it has a
  // successful result and is not compressing any more; both must count at the same time.
  ASSERT_TRUE(h->settle(
      [&] {
        int done = 0;
        for (model::OriginalPDFFile* file : files()->files())
          if (file->selectedCompressedFile() &&
              file->selectedCompressedFile()->hasBeenSuccessfulyCompressed() &&
              !file->selectedCompressedFile()->isCompressing())
            ++done;
        return done == 2;
      },
      std::chrono::minutes(3)));
  QList<model::OriginalPDFFile*> added = files()->files();
  select(added);
  QList<QByteArray> results;
  // The outer loop runs over the paths, so results[i] belongs to originals[i] whatever the order
  // in the files list.
  for (const QString& original : originals)
    for (model::OriginalPDFFile* file : added)
      if (file->url() == QUrl::fromLocalFile(original)) results << resultOf(file);
  ASSERT_EQ(results.size(), 2);

  // Export Text and Export Images into folders of their own, which the file manager shows.
  const QString text = h->userPath(QStringLiteral("text"));
  const QString images = h->userPath(QStringLiteral("images"));
  ASSERT_TRUE(QDir().mkpath(text) && QDir().mkpath(images));
  h->prompter().nextOpenPanel = {QUrl::fromLocalFile(text)};
  h->app().exportText();
  // The text file is there once the export has written all of it.
  EXPECT_TRUE(
      h->settle([&] { return readAll(text + QStringLiteral("/pdfjs-tracemonkey.txt")).contains("Trace"); }));
  h->prompter().nextOpenPanel = {QUrl::fromLocalFile(images)};
  h->app().exportImages();
  ASSERT_TRUE(h->settle([&] { return !namesIn(images).isEmpty(); }, std::chrono::minutes(1)));
  // The names are sorted and "ocrmypdf" comes before "pdfjs", so the check holds even if the other
  // document yields images too.
  EXPECT_TRUE(namesIn(images).first().startsWith(QStringLiteral("ocrmypdf-multipage")))
      << namesIn(images).first().toStdString();
  if (m_fileManager) {
    ASSERT_TRUE(h->settle([&] { return revealed().size() >= 2; }));
    EXPECT_TRUE(revealed().contains(QStringList{uri(text)}));
    EXPECT_TRUE(revealed().contains(QStringList{uri(images)}));
  }

  // Save As of one with the postfix and tags.
  model::Settings settings;
  settings.setPostfix(QStringLiteral(" -compressed"));
  settings.setAppendPostfix(true);
  // Save as is to handle a single file here, so the selection is narrowed to the first.
  select({added.first()});
  const QString savedAs =
      h->userPath(QStringLiteral("real/") + added.first()->title() + QStringLiteral(" -compressed.pdf"));
  h->prompter().nextSavePanel = QUrl::fromLocalFile(savedAs);
  h->prompter().nextSaveTags = {QStringLiteral("Archive")};
  h->app().saveAs();
  ASSERT_TRUE(settleWrites());
  EXPECT_EQ(readAll(savedAs), resultOf(added.first()));
  QStringList tags;
  ASSERT_TRUE(platform::readTags(savedAs, &tags));
  EXPECT_EQ(tags, QStringList{QStringLiteral("Archive")});

  // Save All as Copy into a folder, without the postfix.
  settings.setAppendPostfix(false);
  const QString copies = h->userPath(QStringLiteral("copies"));
  ASSERT_TRUE(QDir().mkpath(copies));
  h->prompter().nextOpenPanel = {QUrl::fromLocalFile(copies)};
  // Only one file is still selected, yet both copies are expected: save all goes by the list, not
  // by the selection.
  h->app().saveAllFilesAtOnceAsCopy();
  ASSERT_TRUE(settleWrites());
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(readAll(copies + QLatin1Char('/') + QFileInfo(originals[i]).fileName()), results[i]) << i;

  // Save All over the originals: the old ones go to the Trash.
  h->app().saveAllFilesAtOnce();
  ASSERT_TRUE(settleWrites());
  for (int i = 0; i < 2; ++i) EXPECT_EQ(readAll(originals[i]), results[i]) << i;
  QList<QByteArray> inTrash = trashedContents();
  for (const QByteArray& old : oldContents) EXPECT_TRUE(inTrash.contains(old));

  // Restore both into their folder, then Reveal them.
  select(added);
  h->prompter().nextOpenPanel = {QUrl::fromLocalFile(QFileInfo(originals.first()).absolutePath())};
  h->app().restoreFile();
  ASSERT_TRUE(settleWrites());
  for (int i = 0; i < 2; ++i) EXPECT_EQ(readAll(originals[i]), oldContents[i]) << i;
  h->app().reveealInFinder();
  if (m_fileManager) {
    // Earlier reveals are already recorded, and the two exports showed one folder each. Waiting
    // for a last request with two items tells the reveal of both originals from those.
    ASSERT_TRUE(h->settle([&] { return !revealed().isEmpty() && revealed().last().size() == 2; }));
    EXPECT_TRUE(revealed().last().contains(uri(originals.first())));
  }
  // Checked last, so a beep in any of the steps above fails the test.
  EXPECT_EQ(h->prompter().beeps, 0);
}

}  // namespace
