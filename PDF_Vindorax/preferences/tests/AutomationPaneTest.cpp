// The Automation tab's buttons: what they install, what they ask before replacing, what they say.
#include "preferences/AutomationPreferencesViewController.h"

#include <UiTestSupport.h>

#include <action/WorkflowFile.h>
#include <platform/AppPaths.h>

#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using automation::AutomationInstaller;
using preferences::AutomationPreferencesViewController;

namespace {

// Runs the pane against an installer whose program folder and settings file lie in a temporary
// directory, with scripted answers in place of dialogs and a recorder in place of started
// programs.
class AutomationPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    // The user data folder and the command line link lie at the application's own paths, not in
    // m_dir, so whatever an earlier test installed there would otherwise still be present.
    QDir(platform::AppPaths::userDataHome()).removeRecursively();
    QFile::remove(platform::AppPaths::commandLineLink());
    QDir().mkpath(m_dir.filePath(QStringLiteral("bin")));
    // The launcher only notes the arguments and reports success, so no watching process is started
    // by these tests.
    m_pane = std::make_unique<AutomationPreferencesViewController>(
        std::make_unique<AutomationInstaller>(m_dir.filePath(QStringLiteral("bin")), m_defaults,
                                              [this](const QString&, const QStringList& arguments) {
                                                m_launched.append(arguments);
                                                return true;
                                              }),
        &m_prompter);
  }

  QTemporaryDir m_dir{testsupport::testHome() + QStringLiteral("/pane-XXXXXX")};
  platform::UserDefaults m_defaults{m_dir.filePath(QStringLiteral("settings.plist"))};
  uitest::ScriptedPrompter m_prompter;
  QList<QStringList> m_launched;
  // Declared last and so destroyed first: the pane's installer uses m_defaults and m_launched, and
  // the pane holds a pointer to m_prompter.
  std::unique_ptr<AutomationPreferencesViewController> m_pane;
};

TEST_F(AutomationPaneTest, TheQuickActionIsInstalledAndAnEditedEntryReplacedOnlyWhenTheUserSaysSo) {
  m_pane->installQuickAction();
  EXPECT_TRUE(m_prompter.alerts.isEmpty());
  // A second installer on the same folder and settings reads back what the pane's own installer
  // left, without asking the pane.
  AutomationInstaller installer(m_dir.filePath(QStringLiteral("bin")), m_defaults);
  EXPECT_TRUE(installer.quickActionEntries().installed());
  EXPECT_EQ(installer.installedWorkflowVersion(),
            AutomationPreferencesViewController::currentPDFVindoraxWorkflowVersion);

  // Appending a line to the installed script makes it differ from what was installed, which is
  // what the next click has to notice.
  const QString script = installer.quickActionEntries().entries().at(2).path;
  QFile edited(script);
  ASSERT_TRUE(edited.open(QIODevice::Append));
  edited.write("echo mine\n");
  edited.close();
  m_prompter.answer = [](const shell::AlertRequest&) { return 0; };  // Cancel
  m_pane->installQuickAction();
  // Still one alert in total: the first installation asked nothing, and the second asked about the
  // edited script by its path.
  ASSERT_EQ(m_prompter.alerts.size(), 1);
  EXPECT_TRUE(m_prompter.alerts.last().informativeText.contains(script));
  QFile kept(script);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_TRUE(kept.readAll().contains("echo mine"));
  kept.close();

  m_prompter.answer = [](const shell::AlertRequest&) { return 1; };  // Replace
  m_pane->installQuickAction();
  // The file is opened anew by its path, so this reads the replaced script and not the contents
  // read before.
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_FALSE(kept.readAll().contains("echo mine"));
}

TEST_F(AutomationPaneTest, TheCommandLineLinkIsInstalledOnceAndTheSecondClickSaysSo) {
  m_pane->installCommandLineTool();
  EXPECT_TRUE(QFileInfo(platform::AppPaths::commandLineLink()).isSymLink());
  // The test's PATH does not hold the test home's ~/.local/bin: the user is told.
  ASSERT_EQ(m_prompter.alerts.size(), 1);
  EXPECT_TRUE(m_prompter.alerts.last().informativeText.contains(QLatin1String("not on your PATH")));

  m_prompter.answer = [](const shell::AlertRequest&) { return 1; };  // Help
  m_pane->installCommandLineTool();
  ASSERT_EQ(m_prompter.alerts.size(), 2);
  EXPECT_EQ(m_prompter.alerts.last().message,
            QStringLiteral("The command line interface has already been installed."));
  EXPECT_EQ(m_prompter.alerts.last().style, shell::AlertRequest::Style::informational);
  // One opened page in total also shows that the first alert, about the PATH, opened none.
  EXPECT_EQ(m_prompter.opened.size(), 1) << "the alert's help button opens the help page";

  m_pane->removeCommandLineTool();
  EXPECT_FALSE(QFileInfo(platform::AppPaths::commandLineLink()).isSymLink());
}

TEST_F(AutomationPaneTest, AFileInTheLinksPlaceIsLeftAndTheWarningSaysWhy) {
  const QString link = platform::AppPaths::commandLineLink();
  // The folder for the link may not exist yet, and opening the file would fail without it.
  QDir().mkpath(QFileInfo(link).absolutePath());
  QFile mine(link);
  ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
  mine.close();
  m_pane->installCommandLineTool();
  ASSERT_EQ(m_prompter.alerts.size(), 1);
  EXPECT_EQ(m_prompter.alerts.last().style, shell::AlertRequest::Style::warning);
  EXPECT_TRUE(m_prompter.alerts.last().informativeText.contains(link));
  // The path is still no symbolic link, so the installer did not put its link over the user's
  // file.
  EXPECT_FALSE(QFileInfo(link).isSymLink());
}

TEST_F(AutomationPaneTest, TheFolderActionWatchesTheChosenFolder) {
  // Spaces, quotes and a dollar sign would be changed by a shell that saw them unquoted; the
  // folder has to reach the launcher exactly as chosen.
  const QString folder = m_dir.filePath(QStringLiteral("Scans 'in' $here"));
  QDir().mkpath(folder);
  m_prompter.nextOpenPanel = {QUrl::fromLocalFile(folder)};
  m_pane->installFolderAction();
  EXPECT_TRUE(m_prompter.alerts.isEmpty());
  ASSERT_EQ(m_launched.size(), 1);
  // Only the first two arguments are compared, so further ones may follow the folder.
  EXPECT_EQ(m_launched.first().mid(0, 2), (QStringList{QStringLiteral("--watch"), folder}));
  EXPECT_TRUE(QFileInfo::exists(action::WorkflowFile::folderActionPath()));
  m_pane->removeFolderAction();
  EXPECT_FALSE(QFileInfo::exists(action::WorkflowFile::folderActionPath()));
}

}  // namespace
