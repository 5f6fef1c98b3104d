/*
 * Registers named states that bring the running application to a certain picture: a settings tab,
 * the profile editor with a pending edit or beside the stage, or the statistics window. A state
 * drives the real windows through the driver and reports through ready, with a reason when it
 * fails. Steps that need time are chained through waitUntil and settle, so the next step sits in
 * the callback of the one before. The states share one application, so some first clear away what
 * another may have left open or unsaved.
 */
#include "preferences/PreferencesScreenshotStates.h"

#include "inspector/SideInspectorTabViewController.h"
#include "preferences/AppSettingsWindowController.h"
#include "preferences/CompressionProfileSettingsViewController.h"
#include "preferences/CompressionProfilesPreferencesViewController.h"
#include "preferences/GeneralPreferencesViewController.h"
#include "preferences/PDVXPreferencesTabViewController.h"
#include "preferences/StatisticsViewController.h"
#include "preferences/UpdatesPreferencesViewController.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowController.h"
#include "shell/RVMainWindow.h"
#include "shell/ScreenshotDriver.h"

#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/profiles/CompressionProfile.h>
#include <model/profiles/CompressionProfilesArrayController.h>
#include <model/settings/Settings.h>

#include <platform/StatisticsFile.h>
#include <platform/UserDefaults.h>

#include <QAbstractButton>
#include <QWidget>

namespace preferences {

namespace {

using shell::ScreenshotDriver;

// Windows and buttons get the short limit; the compression of real files gets one 120 times as
// long.
constexpr double kShowTimeout = 5;
constexpr double kFilesTimeout = 600;

AppSettingsWindowController* settingsWindow(ScreenshotDriver& driver) {
  return driver.app()->appSettingsWindowController();
}

// Opens the settings window at a tab.
void showTab(ScreenshotDriver& driver, const char* identifier, ScreenshotDriver::Ready ready) {
  AppSettingsWindowController* settings = settingsWindow(driver);
  settings->showWindow();
  if (!settings->selectTab(QString::fromLatin1(identifier))) {
    // The return after this matters: ready is answered either here or by the wait below, not by
    // both.
    ready(false, QStringLiteral("there is no tab ") + QLatin1String(identifier));
    return;
  }
  // The condition captures the window pointer by value, so it does not depend on the locals of
  // this function.
  QWidget* window = settings->window();
  driver.waitUntil([window] { return window->isVisible(); }, kShowTimeout,
                   QStringLiteral("the settings window did not open"), ready);
}

CompressionProfilesPreferencesViewController* profilesPane(ScreenshotDriver& driver) {
  return settingsWindow(driver)->tabView()->profilesPane();
}

}  // namespace

void registerPreferencesScreenshotStates() {
  ScreenshotDriver::registerState(QStringLiteral("prefs-general"),
                                  [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
                                    showTab(driver, GeneralPreferencesViewController::identifier, ready);
                                  });

  ScreenshotDriver::registerState(QStringLiteral("prefs-profiles"),
                                  [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
                                    // ready is wrapped here, so the selection is made only once
                                    // the window is visible; a failure is passed on with its
                                    // reason unchanged.
                                    showTab(driver, CompressionProfilesPreferencesViewController::identifier,
                                            [&driver, ready](bool ok, const QString& why) {
                                              if (!ok) {
                                                ready(ok, why);
                                                return;
                                              }
                                              model::CompressionProfilesArrayController* profiles =
                                                  profilesPane(driver)->compressionProfilesArrayController();
                                              profiles->setSelectionIndex(0);
                                              // ready goes through settle instead of being called
                                              // at once, so the state is not reported in the same
                                              // step that changes the selection.
                                              driver.settle(ready);
                                            });
                                  });

  // The editor in the settings window with an edit pending: Save and Cancel show.
  ScreenshotDriver::registerState(
      QStringLiteral("profile-editor-window"), [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
        showTab(driver, CompressionProfilesPreferencesViewController::identifier,
                [&driver, ready](bool ok, const QString& why) {
                  if (!ok) {
                    ready(ok, why);
                    return;
                  }
                  CompressionProfilesPreferencesViewController* pane = profilesPane(driver);
                  model::CompressionProfilesArrayController* profiles =
                      pane->compressionProfilesArrayController();
                  // The same index is used for profileAt below. If the two differed, the edit
                  // would go to a profile that the editor is not showing.
                  profiles->setSelectionIndex(1);
                  // Edited once the change of selection has committed what was pending.
                  driver.settle([&driver, pane, profiles, ready](bool, const QString&) {
                    CompressionProfileSettingsViewController* editor = pane->profileSettings();
                    // Index 3 is the fourth tab button, so the editor must have at least four.
                    editor->tabButtons().at(3)->click();
                    // Without a profile at index 1 nothing is edited here, and the wait below is
                    // left to report that the buttons did not show.
                    if (model::CompressionProfile* shown = profiles->profileAt(1)) {
                      // The edit goes straight to the profile and not through the editor's
                      // controls; the wait for the buttons then confirms that the editor has
                      // noticed it.
                      shown->setRemoveAuthor(true);
                      shown->setCustomAuthor(QStringLiteral("Example Office"));
                    }
                    QWidget* buttons = editor->saveButtonsStackView();
                    driver.waitUntil([buttons] { return buttons->isVisible(); }, kShowTimeout,
                                     QStringLiteral("the save buttons did not show"), ready);
                  });
                });
      });

  // The editor beside the stage, following the file selection.
  ScreenshotDriver::registerState(QStringLiteral("profile-editor-split"), [](ScreenshotDriver& driver,
                                                                             ScreenshotDriver::Ready ready) {
    CompressionProfileSettingsViewController* settingsEditor = profilesPane(driver)->profileSettings();
    // Drops the edit that the profile-editor-window state leaves pending, before the settings
    // window is closed.
    settingsEditor->cancelChanges();
    settingsWindow(driver)->window()->close();
    model::FilesArrayController* files = driver.app()->filesArrayController();
    // Files already listed are used as they are. Otherwise at most three of the driver's paths are
    // added: from five paths the first three, from two paths both.
    if (files->rowCount() == 0) {
      QList<QUrl> urls;
      for (const QString& path : driver.files().mid(0, 3)) urls << QUrl::fromLocalFile(path);
      files->addFiles(urls);
    }
    // Until the compressions end: the application is not left compressing when the pictures end.
    driver.waitUntil(
        [files] {
          // The row count keeps an empty list from passing as finished, and the check that the
          // files have been added covers the time before their compression has begun.
          return files->rowCount() > 0 && files->allFilesHaveBeenAdded() && !files->anyFileIsCompressing();
        },
        kFilesTimeout, QStringLiteral("the listed files did not finish compressing"),
        [&driver, files, ready](bool ok, const QString& why) {
          if (!ok) {
            ready(ok, why);
            return;
          }
          shell::MainWindowController* window = driver.app()->mainWindowController();
          window->window()->activateWindow();
          // Row 0 exists here, because the wait above succeeds only with at least one row.
          files->setSelectionIndex(0);
          window->switchInspectorView(1);
          driver.settle(ready, 1.0);
        });
  });

  ScreenshotDriver::registerState(
      QStringLiteral("statistics"), [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
        // Savings to show: the screenshots run in a home of their own, and saving comes with the file
        // commands.
        model::recordStatistics(platform::UserDefaults::standard(), 48'300'000, 12'100'000);
        // The call above gives the application's row its figures, this one the automation row. For
        // these amounts the savings are 48.3 - 12.1 = 36.2 million and 9.6 - 3.9 = 5.7 million
        // bytes.
        platform::StatisticsFile(platform::StatisticsFile::Store::CommandLineTool).add(9'600'000, 3'900'000);
        StatisticsViewController* statistics = driver.app()->statisticsViewController();
        driver.app()->showStatistics();
        driver.waitUntil([statistics] { return statistics->isVisible(); }, kShowTimeout,
                         QStringLiteral("the statistics window did not open"), ready);
      });

  ScreenshotDriver::registerState(QStringLiteral("prefs-updates"),
                                  [](ScreenshotDriver& driver, ScreenshotDriver::Ready ready) {
                                    // Puts away the window that the statistics state leaves open.
                                    // Closing it when it is not shown does no harm, so this state
                                    // also works alone.
                                    driver.app()->statisticsViewController()->close();
                                    showTab(driver, UpdatesPreferencesViewController::identifier, ready);
                                  });
}

}  // namespace preferences
