// The pane's installs: the workflow version is recorded only when an install went through.
#include "automation/AutomationInstaller.h"

#include <action/WorkflowFile.h>
#include <model/settings/Settings.h>
#include <platform/AppPaths.h>

#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using automation::AutomationInstaller;
using automation::InstallOutcome;
using automation::Overwrite;

namespace {

// Gives each test its own settings store, while the installed files go to the data and
// configuration folders of the test environment.
class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    // These places lie outside m_dir and outlast a test, so what an earlier one left there is
    // cleared first.
    QDir(platform::AppPaths::userDataHome()).removeRecursively();
    QFile::remove(action::WorkflowFile::quickActionPath());
  }
  // Must be declared before m_defaults, whose path is built from it.
  QTemporaryDir m_dir{testsupport::testHome() + QStringLiteral("/installer-XXXXXX")};
  platform::UserDefaults m_defaults{m_dir.filePath(QStringLiteral("settings.plist"))};
};

TEST_F(InstallerTest, TheVersionIsRecordedOnlyAfterTheQuickActionIsInPlace) {
  // The launcher is a stub, so no real watch is started.
  AutomationInstaller installer(m_dir.filePath(QStringLiteral("bin")), m_defaults,
                                [](const QString&, const QStringList&) { return true; });
  EXPECT_EQ(installer.installedWorkflowVersion(), 0) << "nothing installed in a fresh store";
  // Set as a marker: it has to survive the installs that fail and be cleared by the one that
  // succeeds.
  model::Settings(m_defaults).setGrantAccessBookmarkURL(QUrl::fromLocalFile(m_dir.path()));

  // A plain file where Nautilus keeps its scripts: that entry cannot be written.
  const QString scripts =
      QDir(platform::AppPaths::userDataHome()).filePath(QStringLiteral("nautilus/scripts"));
  // Only the parent folder is made, so that scripts itself can be a plain file and the folder for
  // the entry cannot be created.
  QDir().mkpath(QFileInfo(scripts).absolutePath());
  QFile blocker(scripts);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QList<InstallOutcome> outcomes = installer.installQuickActionWorkflow(Overwrite::OnlyOurs);
  // Exactly one failure shows that the other entries were still handled.
  EXPECT_EQ(automation::withResult(outcomes, InstallOutcome::Result::Failed).size(), 1);
  EXPECT_EQ(installer.installedWorkflowVersion(), 0) << "a failed install records no version";
  EXPECT_FALSE(model::Settings(m_defaults).GrantAccessBookmarkURL().isEmpty());
  ASSERT_TRUE(QFile::remove(scripts));

  // Someone's own script under our name asks first.
  const QString ours = installer.quickActionEntries().entries().at(2).path;
  // Index 2 in entries() is the Nautilus script. The file written here has no checksum line, so it
  // counts as Foreign.
  QDir().mkpath(QFileInfo(ours).absolutePath());
  QFile foreign(ours);
  ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
  foreign.write("#!/bin/sh\necho mine\n");
  foreign.close();
  outcomes = installer.installQuickActionWorkflow(Overwrite::OnlyOurs);
  EXPECT_EQ(automation::withResult(outcomes, InstallOutcome::Result::NeedsConfirmation).size(), 1);
  EXPECT_EQ(installer.installedWorkflowVersion(), 0);

  // The same install with consent replaces the foreign script, and only now is the version
  // recorded.
  outcomes = installer.installQuickActionWorkflow(Overwrite::Confirmed);
  EXPECT_TRUE(automation::allDone(outcomes));
  EXPECT_EQ(installer.installedWorkflowVersion(), AutomationInstaller::currentPDFVindoraxWorkflowVersion);
  EXPECT_TRUE(model::Settings(m_defaults).GrantAccessBookmarkURL().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(action::WorkflowFile::quickActionPath()));
  // OnlyOurs is enough here, because the replaced script now carries our checksum like the rest.
  EXPECT_TRUE(automation::allDone(installer.removeQuickAction(Overwrite::OnlyOurs)));
  EXPECT_FALSE(installer.quickActionEntries().installed());
}

// The launcher reports failure after the entry has been written, so the outcomes mix a Done with a
// Failed.
TEST_F(InstallerTest, AFolderActionThatCannotStartIsInstalledButSaysSo) {
  AutomationInstaller installer(m_dir.filePath(QStringLiteral("bin")), m_defaults,
                                [](const QString&, const QStringList&) { return false; });
  const QList<InstallOutcome> outcomes =
      installer.installFolderActionWorkflow(m_dir.path(), Overwrite::OnlyOurs);
  ASSERT_EQ(automation::withResult(outcomes, InstallOutcome::Result::Failed).size(), 1);
  EXPECT_TRUE(automation::withResult(outcomes, InstallOutcome::Result::Failed)
                  .first()
                  .message.contains(QLatin1String("next login")));
  // Read back from the entry on disk, which proves it was written in spite of the failed start.
  EXPECT_EQ(installer.folderAction().installedFolder(), m_dir.path());
  EXPECT_EQ(installer.installedWorkflowVersion(), 0);
  // A folder that does not exist is refused before anything is written.
  EXPECT_FALSE(automation::allDone(
      installer.installFolderActionWorkflow(m_dir.filePath(QStringLiteral("missing")), Overwrite::OnlyOurs)));
  // SetUp does not clear the autostart entry, so the test takes it away itself.
  installer.removeFolderAction(Overwrite::OnlyOurs);
}

}  // namespace
