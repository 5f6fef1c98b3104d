// The application delegate: open requests before and after launch, their routing, the settings
// observers, the sort command, the migration, the window frame, the statistics item, saving the
// log and quitting with and without running work.
#include "UiTestSupport.h"

#include "preferences/AppSettingsWindowController.h"
#include "shell/AppActions.h"
#include "shell/MainWindowController.h"
#include "shell/RVMainWindow.h"

#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/profiles/CompressionProfile.h>
#include <model/profiles/ProfileFile.h>
#include <model/profiles/ProfileStoreContext.h>
#include <model/saving/FileWriter.h>
#include <model/settings/Settings.h>

#include <platform/AppPaths.h>
#include <platform/PropertyList.h>
#include <platform/UserDefaults.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSemaphore>
#include <QTabWidget>

namespace {

using uitest::AppHarness;

QStringList listedNames(shell::AppDelegate& app) {
  QStringList names;
  for (const model::OriginalPDFFile* file : app.filesArrayController()->files()) names << file->fullTitle();
  names.sort();
  return names;
}

TEST(AppDelegateTest, OpenRequestsBeforeLaunchWaitAndAreEachHandledOnce) {
  AppHarness h;
  const QString a = h.writePdf(QStringLiteral("a.pdf"));
  h.writePdf(QStringLiteral("folder/b.pdf"));
  h.app().openURLs({QUrl::fromLocalFile(a)});
  h.app().openURLs({QUrl::fromLocalFile(h.path(QStringLiteral("folder")))});
  h.clock().advance(2.5);
  EXPECT_EQ(h.app().filesArrayController()->rowCount(), 0);
  h.launch();
  ASSERT_TRUE(h.settleFiles());
  EXPECT_EQ(listedNames(h.app()), (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}));
}

TEST(AppDelegateTest, OpenRequestsGoToTheListAfter0_35Seconds) {
  AppHarness h;
  h.launch();
  h.app().openURLs({QUrl::fromLocalFile(h.writePdf(QStringLiteral("a.pdf")))});
  h.clock().advance(0.34);
  EXPECT_EQ(h.app().filesArrayController()->totalNumberOfFilesTryingToAdd(), 0);
  h.clock().advance(0.01);
  EXPECT_EQ(h.app().filesArrayController()->totalNumberOfFilesTryingToAdd(), 1);
}

TEST(AppDelegateTest, ProfileFilesAreImportedUnlessThereIsAPdfAmongThem) {
  AppHarness h;
  h.launch();
  model::ProfileStoreContext& context = *h.app().managedObjectContext();
  const int before = int(context.fetchProfiles().size());
  const QString profileFile = h.path(QStringLiteral("SHARED.PDVXCP"));
  ASSERT_TRUE(model::writeProfileFile(profileFile,
                                      {context.fetchProfiles().first()->currentValuesForCommittedKeys()}));

  h.app().openURLs(
      {QUrl::fromLocalFile(h.writePdf(QStringLiteral("a.pdf"))), QUrl::fromLocalFile(profileFile)});
  ASSERT_TRUE(h.settleFiles());
  EXPECT_EQ(context.fetchProfiles().size(), before);
  EXPECT_EQ(listedNames(h.app()), QStringList{QStringLiteral("a.pdf")});

  h.app().openURLs({QUrl::fromLocalFile(profileFile)});
  EXPECT_EQ(context.fetchProfiles().size(), before + 1);
  preferences::AppSettingsWindowController* settings = h.app().appSettingsWindowController();
  EXPECT_TRUE(settings->window()->isVisible());
  EXPECT_EQ(settings->tabView()->currentWidget()->objectName(), QStringLiteral("CompressionProfiles"));

  // A file that cannot be imported: logged, and a beep.
  QFile broken(h.path(QStringLiteral("broken.pdvxcp")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a property list");
  broken.close();
  h.app().openURLs({QUrl::fromLocalFile(broken.fileName())});
  EXPECT_EQ(h.prompter().beeps, 1);
}

TEST(AppDelegateTest, TheTwoSidebarSettingsNeverStayOnTogether) {
  AppHarness h;
  h.launch();
  model::Settings settings;
  settings.setShowSidebarAutomatically(true);
  settings.setShowSidebarAlways(true);
  EXPECT_FALSE(settings.ShowSidebarAutomatically());
  settings.setShowSidebarAutomatically(true);
  EXPECT_FALSE(settings.ShowSidebarAlways());
}

TEST(AppDelegateTest, ASortItemStoresItsKeyAndTheListSortsByIt) {
  AppHarness h;
  h.launch();
  h.app().filesArrayController()->addFiles(
      {QUrl::fromLocalFile(h.writePdf(QStringLiteral("File 2.pdf"), 5000)),
       QUrl::fromLocalFile(h.writePdf(QStringLiteral("File 10.pdf"), 60000))});
  ASSERT_TRUE(h.settleFiles());
  const auto names = [&] {
    QStringList list;
    for (const model::OriginalPDFFile* file : h.app().filesArrayController()->files()) list << file->title();
    return list;
  };
  EXPECT_EQ(names(), (QStringList{QStringLiteral("File 2"), QStringLiteral("File 10")}));
  QAction* bySize = h.app().actions()->action(shell::Command::sortByOriginalFileSize);
  bySize->trigger();
  EXPECT_EQ(model::Settings().FilesSortKey(), QStringLiteral("fileSize"));
  EXPECT_TRUE(bySize->isChecked());
  EXPECT_FALSE(h.app().actions()->action(shell::Command::sortByTitle)->isChecked());
  EXPECT_EQ(names(), (QStringList{QStringLiteral("File 10"), QStringLiteral("File 2")}));
}

TEST(AppDelegateTest, TheMigrationAddsFactoryProfilesOnlyForTheOldSetting) {
  for (const bool keep : {false, true}) {
    AppHarness h;
    model::Settings settings;
    settings.setKeepModificationDate(keep);
    model::ProfileStoreContext& context = *h.app().managedObjectContext();
    h.launch();
    const QList<model::CompressionProfile*> profiles = context.fetchProfiles();
    EXPECT_TRUE(settings.Version420MigrationHasBeenDone());
    // The window's pop-up made the factory profiles of the empty store; the migration three more.
    EXPECT_EQ(profiles.size(), keep ? 6 : 3) << keep;
  }
}

TEST(AppDelegateTest, TheWindowFrameIsStoredOnCloseAndUsedWhereItFits) {
  {
    AppHarness h;
    model::Settings().setClosingWindowQuitsApp(false);
    h.launch();
    shell::RVMainWindow* window = h.app().mainWindowController()->window();
    window->setGeometry(40, 50, 900, 600);
    window->close();
    model::Settings settings;
    EXPECT_EQ(settings.MainWindowX(), window->geometry().x());
    EXPECT_EQ(settings.MainWindowWidth(), 900);
    EXPECT_FALSE(settings.WindowIsFullScreen());
    EXPECT_EQ(h.terminations(), 0);
  }
  {
    // A frame from a screen that is gone is not used.
    AppHarness h;
    model::Settings settings;
    settings.setMainWindowX(50000);
    settings.setMainWindowY(100);
    settings.setMainWindowWidth(800);
    settings.setMainWindowHeight(600);
    h.launch();
    const QRect frame = h.app().mainWindowController()->window()->geometry();
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().intersects(frame));
  }
}

TEST(AppDelegateTest, InFullScreenTheNormalFrameIsStored) {
  AppHarness h;
  model::Settings().setClosingWindowQuitsApp(false);
  h.launch();
  shell::MainWindowController* controller = h.app().mainWindowController();
  controller->window()->setGeometry(60, 70, 700, 500);
  const QRect normal = controller->window()->geometry();
  controller->setFullScreen(true);
  ASSERT_TRUE(h.settle([&] { return controller->window()->isFullScreen(); }, std::chrono::seconds(5)));
  controller->window()->close();
  model::Settings settings;
  EXPECT_TRUE(settings.WindowIsFullScreen());
  EXPECT_EQ(QRect(int(settings.MainWindowX()), int(settings.MainWindowY()), int(settings.MainWindowWidth()),
                  int(settings.MainWindowHeight())),
            normal);
}

TEST(AppDelegateTest, ClosingTheWindowQuitsWhenSoSet) {
  AppHarness h;
  h.launch();
  h.app().mainWindowController()->window()->close();
  EXPECT_TRUE(h.settle([&] { return h.terminations() == 1; }));
}

TEST(AppDelegateTest, TheStatisticsItemAddsTheCommandLineToolsSavings) {
  AppHarness h;
  h.launch();
  QDir().mkpath(platform::AppPaths::preferencesDir());
  QFile::remove(platform::AppPaths::preferencesFile(QStringLiteral("aa.plist")));
  ASSERT_TRUE(platform::PropertyList::writeFile(
      platform::AppPaths::preferencesFile(QStringLiteral("clt.plist")),
      QVariantMap{{QStringLiteral("StatisticsOriginalFileSizeTotal"), qint64(3000000)},
                  {QStringLiteral("StatisticsCompressedFileSizeTotal"), qint64(1000000)}}));
  QAction* item = h.app().actions()->action(shell::Command::statistics);
  h.app().updateStatisticsItem();
  EXPECT_TRUE(item->isVisible());
  EXPECT_FALSE(item->isEnabled());
  EXPECT_TRUE(item->text().startsWith(QStringLiteral("You have saved ")));
  EXPECT_TRUE(item->toolTip().startsWith(QStringLiteral("since ")));
  QFile::remove(platform::AppPaths::preferencesFile(QStringLiteral("clt.plist")));
  h.app().updateStatisticsItem();
  EXPECT_FALSE(item->isVisible());
}

TEST(AppDelegateTest, SavingTheLogOverTheLiveLogKeepsItsLines) {
  AppHarness h;
  h.launch();
  const QString log = h.app().logPath();
  QDir().mkpath(QFileInfo(log).absolutePath());
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("line one\nline two\n");
  file.close();
  model::Settings().setMoveReplacedFileToTrash(false);
  h.prompter().nextSavePanel = QUrl::fromLocalFile(log);
  h.app().saveLogFile();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("line one\nline two\n"));
  file.close();
  // Elsewhere, over an older copy.
  const QString copy = h.path(QStringLiteral("saved.log"));
  QFile old(copy);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  h.prompter().nextSavePanel = QUrl::fromLocalFile(copy);
  h.app().saveLogFile();
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), QByteArray("line one\nline two\n"));
}

class QuitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.launch();
    m_leftover = platform::AppPaths::newTemporaryPath(QStringLiteral(".pdf"));
    QFile file(m_leftover);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  bool leftoverExists() const { return QFileInfo::exists(m_leftover); }

  AppHarness h;
  QString m_leftover;
};

TEST_F(QuitTest, WithoutRunningWorkItSavesTheProfilesAndEmptiesTheTemporaryFolder) {
  model::ProfileStoreContext& context = *h.app().managedObjectContext();
  context.fetchProfiles().first()->setImageQuality(0.2f);
  ASSERT_TRUE(context.hasChanges());
  h.app().terminate();
  EXPECT_TRUE(h.prompter().alerts.isEmpty());
  EXPECT_FALSE(context.hasChanges());
  EXPECT_FALSE(leftoverExists());
  EXPECT_EQ(h.terminations(), 1);
}

TEST_F(QuitTest, WhileWorkRunsItAsksAndKeepsEverythingWhenCancelled) {
  // A write that stays in progress until the test lets it end.
  QSemaphore copyMayEnd;
  h.app().fileWriter()->setReplaceStep([&copyMayEnd](const model::FileWriter::Replace&) {
    copyMayEnd.acquire();
    return model::FileWriter::Outcome{true};
  });
  const QString source = h.writePdf(QStringLiteral("busy.pdf"));
  h.app().writeFile(QUrl::fromLocalFile(source), QUrl::fromLocalFile(h.path(QStringLiteral("copy.pdf"))), {});
  ASSERT_EQ(h.app().numberOfFilesBeingWritten(), 1);
  h.prompter().answer = [](const shell::AlertRequest&) { return 1; };
  h.app().terminate();
  ASSERT_EQ(h.prompter().alerts.size(), 1);
  EXPECT_EQ(h.terminations(), 0);
  EXPECT_TRUE(leftoverExists());

  h.prompter().answer = [](const shell::AlertRequest&) { return 0; };
  h.app().terminate();
  EXPECT_EQ(h.prompter().alerts.size(), 2);
  EXPECT_EQ(h.terminations(), 1);
  EXPECT_FALSE(leftoverExists());
  copyMayEnd.release();
  EXPECT_TRUE(h.settle([&] { return h.app().numberOfFilesBeingWritten() == 0; }));
}

TEST_F(QuitTest, AnEditThatCannotBeCommittedCancelsTheQuit) {
  QObject editor;
  h.app().registerEditingCommitter(&editor, [] { return false; });
  h.app().terminate();
  EXPECT_EQ(h.terminations(), 0);
  EXPECT_TRUE(leftoverExists());
}

}  // namespace
