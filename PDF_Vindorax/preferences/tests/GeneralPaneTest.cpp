// The general pane: the save destination stored a tenth of a second after the click, the custom
// folder through the folder panel, the postfix rule on leaving the pane and on quitting, the
// warnings shown again and the revert.
#include "UiTestSupport.h"

#include "preferences/AppSettingsWindowController.h"
#include "preferences/GeneralPreferencesViewController.h"
#include "preferences/PDVXPreferencesTabViewController.h"

#include <model/settings/Settings.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

namespace {

using preferences::GeneralPreferencesViewController;
using uitest::AppHarness;

// Launches the application and opens its settings on the general tab. The pane belongs to the
// application inside the harness, so the harness must be declared first and outlive this object.
struct GeneralTab {
  explicit GeneralTab(AppHarness& h) {
    h.launch();
    h.app().showPreferences();
    h.app().appSettingsWindowController()->selectTab(QStringLiteral("GeneralSettings"));
    pane = h.app().appSettingsWindowController()->tabView()->generalPane();
  }
  GeneralPreferencesViewController* pane;
  model::Settings settings;
};

TEST(GeneralPane, TheDestinationIsStoredATenthOfASecondAfterTheClick) {
  AppHarness h;
  GeneralTab tab(h);
  tab.pane->saveDesternationRadioMatrix()->button(2)->click();
  // The harness clock moves only when told: 0.09 s is just short of the tenth of a second, and a
  // further 0.02 s makes 0.11 s, just past it.
  h.clock().advance(0.09);
  EXPECT_EQ(tab.settings.SaveDesternation(), model::SaveDesternationType::lastSaveFolder);
  h.clock().advance(0.02);
  EXPECT_EQ(tab.settings.SaveDesternation(), model::SaveDesternationType::customFolder);

  // The panel's answer has to be in place before the click, which opens the panel and uses it.
  h.prompter().nextOpenPanel = {QUrl::fromLocalFile(h.path(QString()))};
  tab.pane->findChild<QPushButton*>(QStringLiteral("chooseCustomSaveDesternationURL"))->click();
  EXPECT_EQ(tab.settings.CustomSaveDesternationURL(), QUrl::fromLocalFile(h.path(QString())));
  EXPECT_EQ(tab.pane->customSaveDesternationURLPathControl()->text(),
            QDir::toNativeSeparators(h.path(QString())));

  // Reopened, the pane shows what is stored.
  h.app().appSettingsWindowController()->window()->close();
  // The pane pointer is used again after closing, which relies on the window being kept and not
  // made anew.
  h.app().showPreferences();
  EXPECT_TRUE(tab.pane->saveDesternationRadioMatrix()->button(2)->isChecked());
}

TEST(GeneralPane, AnEmptyPostfixIsNotAppendedAfterLeavingThePaneOrQuitting) {
  AppHarness h;
  GeneralTab tab(h);
  // Written straight to the settings, past the pane, so the combination of an empty postfix and
  // appending stands until the pane is left.
  tab.settings.setAppendPostfix(true);
  tab.settings.setPostfix(QString());
  h.app().appSettingsWindowController()->selectTab(QStringLiteral("CompressionProfiles"));
  EXPECT_FALSE(tab.settings.AppendPostfix());

  h.app().appSettingsWindowController()->selectTab(QStringLiteral("GeneralSettings"));
  // The first half has turned the setting off, so it is turned on again to show that quitting
  // applies the rule by itself, with the general tab still selected.
  tab.settings.setAppendPostfix(true);
  h.app().terminate();
  EXPECT_EQ(h.terminations(), 1);
  EXPECT_FALSE(tab.settings.AppendPostfix());
}

TEST(GeneralPane, WarningsComeBackAndTheRevertReselectsTheDestination) {
  AppHarness h;
  GeneralTab tab(h);
  tab.settings.setOverwriteOriginalFileSuppress(true);
  tab.settings.setSuppressFileCorruptWarning(true);
  tab.pane->findChild<QPushButton*>(QStringLiteral("resetDontAskMeWarnings"))->click();
  EXPECT_FALSE(tab.settings.OverwriteOriginalFileSuppress());
  EXPECT_FALSE(tab.settings.SuppressFileCorruptWarning());

  // These changes also bypass the pane; its widgets must follow them first, or the revert below
  // would prove nothing.
  tab.settings.setSaveDesternation(model::SaveDesternationType::originalFolder);
  tab.settings.setOpenFilesInSubfolders(false);
  EXPECT_TRUE(tab.pane->saveDesternationRadioMatrix()->button(1)->isChecked());
  auto* subfolders = tab.pane->findChild<QCheckBox*>(QStringLiteral("OpenFilesInSubfolders"));
  EXPECT_FALSE(subfolders->isChecked());
  tab.pane->findChild<QPushButton*>(QStringLiteral("revertPreferencesToFactoryDefaults"))->click();
  EXPECT_TRUE(tab.pane->saveDesternationRadioMatrix()->button(0)->isChecked());
  // Both the check box and the stored value are checked, since either could be reverted without
  // the other.
  EXPECT_TRUE(subfolders->isChecked());
  EXPECT_TRUE(tab.settings.OpenFilesInSubfolders());
  // The space at the front belongs to the default postfix.
  EXPECT_EQ(tab.pane->postfixTextField()->text(), QStringLiteral(" -compressed"));
}

}  // namespace
