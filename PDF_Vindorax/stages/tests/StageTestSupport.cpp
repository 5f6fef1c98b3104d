/*
 * Starts the application for each stage test, gives the tests access to its parts and feeds it
 * files. SetUp launches the harness and waits for the stage area; the accessors then go from the
 * application through the window to the tabs, so the stages and the sidebar can be reached only
 * while the area is registered. Adding files waits until they are ready to use, and selecting
 * looks them up by path.
 */
#include "StageTestSupport.h"

#include "Programs.h"

#include "shell/MainWindowController.h"
#include "shell/RVMainWindow.h"
#include "stages/FileStageTabViewController.h"
#include "widgets/Animations.h"

#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>

#include <QCoreApplication>

namespace stagetest {

bool encryptPdf(const QString& source, const QString& target, const QString& userPassword,
                const QString& ownerPassword, const QStringList& restrictions) {
  // Streams stay uncompressed, so that the optimiser can make the file smaller.
  std::vector<std::string> arguments{
      "qpdf", "--compress-streams=n", "--encrypt", userPassword.toStdString(), ownerPassword.toStdString(),
      "256"};
  for (const QString& restriction : restrictions) arguments.push_back(restriction.toStdString());
  // The "--" ends qpdf's encryption options, so the restrictions have to come before it and the
  // input and output paths after it.
  arguments.insert(arguments.end(), {"--", source.toStdString(), target.toStdString()});
  const testsupport::ProgramRun run = testsupport::runProgram(arguments);
  EXPECT_EQ(run.status, 0) << "qpdf --encrypt failed: " << run.output;
  return run.status == 0;
}

void StageTest::SetUp() {
  // Set before the launch, so that the windows are already created without animations.
  widgets::setAnimationsEnabled(false);
  m_harness = std::make_unique<uitest::AppHarness>();
  m_harness->launch();
  ASSERT_TRUE(settle([this] { return tabs() != nullptr; }));
}

void StageTest::TearDown() {
  // The application goes first, so that it does not see animations come back on while it closes.
  m_harness.reset();
  widgets::setAnimationsEnabled(true);
}

model::FilesArrayController* StageTest::files() {
  return m_harness->app().filesArrayController();
}

shell::MainWindowController* StageTest::window() {
  return m_harness->app().mainWindowController();
}

stages::FileStageTabViewController* StageTest::tabs() {
  return window()->fileStageTabViewController();
}

stages::FileDropStageViewController* StageTest::dropStage() {
  return tabs()->fileDropStageViewController();
}

stages::FileCompressionResultStageViewController* StageTest::resultStage() {
  return tabs()->fileCompressionResultStageViewController();
}

shell::SplitViewItem* StageTest::sidebar() {
  return tabs()->sidebarSplitViewItem();
}

bool StageTest::addFiles(const QStringList& paths) {
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  // The count before adding is the base for the wait: with one file listed and two paths added,
  // three are needed. A path that adds no entry keeps the count short, and the wait cannot
  // succeed.
  const qsizetype before = files()->files().size();
  files()->addFiles(urls);
  // Listed, and each with its results once its working copy is made.
  return settle([&] {
    if (!files()->allFilesHaveBeenAdded() || files()->files().size() < before + paths.size()) return false;
    // A failed copy also counts as finished, as such a file might get no result to wait for.
    for (const model::OriginalPDFFile* file : files()->files())
      if (!file->selectedCompressedFile() && !file->copyHasFailed()) return false;
    return true;
  });
}

model::OriginalPDFFile* StageTest::addSimpleFile(const QString& name) {
  const QString path = m_harness->writePdf(name);
  if (!addFiles({path})) return nullptr;
  return select(path);
}

// Returns null and leaves the selection as it was when no listed file has this path.
model::OriginalPDFFile* StageTest::select(const QString& path) {
  for (model::OriginalPDFFile* file : files()->files()) {
    if (file->url() != QUrl::fromLocalFile(path)) continue;
    files()->setSelectedObjects({file});
    return file;
  }
  return nullptr;
}

void StageTest::processEvents() {
  // Handling one event can post others, so several rounds are run. Deferred deletions are sent
  // explicitly because processEvents does not handle those posted outside an event loop.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace stagetest
