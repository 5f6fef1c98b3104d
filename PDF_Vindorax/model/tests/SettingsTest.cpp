// Registered defaults, typed accessors, revert, the first-launch date and the statistics totals.
#include "ModelTestSupport.h"

#include <model/settings/Settings.h>

#include <platform/AppPaths.h>
#include <platform/FileOperations.h>

#include <gtest/gtest.h>

#include <QDir>

#include <functional>
#include <limits>

using model::Settings;
namespace key = model::SettingsKey;

namespace {

// Members are built in declaration order and each needs the one before it: path comes from folder,
// defaults opens path, and settings works on defaults. Moving one up would use an object that does
// not exist yet. gtest makes a fresh fixture for each test, so changes to these objects do not
// carry over from one test to the next.
class SettingsTest : public ::testing::Test {
 protected:
  modeltest::ScratchFolder folder;
  const QString path = folder.path(QStringLiteral("settings.plist"));
  platform::UserDefaults defaults{path};
  Settings settings{defaults};
};

TEST_F(SettingsTest, AFreshUserReadsEveryRegisteredValueThroughItsAccessor) {
  model::registerDefaultSettings(defaults);
  // 29 is the sum of the 27 rows above the "Not registered" mark in the table and the two keys
  // checked after the loop. A default added later fails here, as a reminder to give it a row.
  EXPECT_EQ(model::defaultSettings().size(), 29);
  struct Case {
    const char* key;
    // Wrapping each accessor's result in a QVariant lets rows for bool, number, text and enum
    // accessors share one table.
    std::function<QVariant()> read;
    QVariant expected;
  };
  // Reading through a const reference makes the compiler hold the accessors used below to being
  // const.
  const Settings& s = settings;
  const Case cases[] = {
      {key::NumberOfAppLaunches, [&] { return QVariant(s.NumberOfAppLaunches()); }, 0},
      {key::OverwriteOriginalFileSuppress, [&] { return QVariant(s.OverwriteOriginalFileSuppress()); },
       false},
      {key::ShowStatusbar, [&] { return QVariant(s.ShowStatusbar()); }, false},
      {key::ShowNotificatonAndPlaySound, [&] { return QVariant(s.ShowNotificatonAndPlaySound()); }, false},
      {key::Postfix, [&] { return QVariant(s.Postfix()); }, QStringLiteral(" -compressed")},
      {key::AppendPostfix, [&] { return QVariant(s.AppendPostfix()); }, false},
      {key::OpenFilesInSubfolders, [&] { return QVariant(s.OpenFilesInSubfolders()); }, true},
      {key::LookForUpdates, [&] { return QVariant(s.LookForUpdates()); }, true},
      {key::ShowSidebarAlways, [&] { return QVariant(s.ShowSidebarAlways()); }, false},
      {key::DownloadBetaVersions, [&] { return QVariant(s.DownloadBetaVersions()); }, false},
      {key::MoveReplacedFileToTrash, [&] { return QVariant(s.MoveReplacedFileToTrash()); }, true},
      {key::InstalledPDFVindoraxWorkflowVersion,
       [&] { return QVariant(s.InstalledPDFVindoraxWorkflowVersion()); }, 1},
      {key::ShowSidebarAutomatically, [&] { return QVariant(s.ShowSidebarAutomatically()); }, true},
      {key::AfterSaveAction, [&] { return QVariant(static_cast<int>(s.AfterSaveAction())); }, 0},
      {key::FilesSortKey, [&] { return QVariant(s.FilesSortKey()); }, QStringLiteral("title")},
      {key::StatisticsOriginalFileSizeTotal, [&] { return QVariant(s.StatisticsOriginalFileSizeTotal()); },
       0},
      {key::StatisticsCompressedFileSizeTotal,
       [&] { return QVariant(s.StatisticsCompressedFileSizeTotal()); }, 0},
      {key::NumberOfCompressedFileSaves, [&] { return QVariant(s.NumberOfCompressedFileSaves()); }, 0},
      {key::IndicateCompressionResult, [&] { return QVariant(s.IndicateCompressionResult()); }, false},
      {key::NumberOfProfilesToTryAfterFailedCompression,
       [&] { return QVariant(s.NumberOfProfilesToTryAfterFailedCompression()); }, 0},
      {key::AutomaticallyCompressFilesWithDefaultProfile,
       [&] { return QVariant(s.AutomaticallyCompressFilesWithDefaultProfile()); }, true},
      {key::ShowComparisonModeAutomatically, [&] { return QVariant(s.ShowComparisonModeAutomatically()); },
       false},
      {key::Version420MigrationHasBeenDone, [&] { return QVariant(s.Version420MigrationHasBeenDone()); },
       false},
      {key::SuppressFileCorruptWarning, [&] { return QVariant(s.SuppressFileCorruptWarning()); }, false},
      {key::ConvertToBitmapImageQuality, [&] { return QVariant(s.ConvertToBitmapImageQuality()); }, 0.8},
      {key::ConvertToBitmapImageResolution, [&] { return QVariant(s.ConvertToBitmapImageResolution()); },
       300},
      {key::ClosingWindowQuitsApp, [&] { return QVariant(s.ClosingWindowQuitsApp()); }, true},
      // Not registered: absent keys read as 0, false or none.
      {key::SaveDesternationType, [&] { return QVariant(static_cast<int>(s.SaveDesternation())); }, 0},
      {key::WindowIsFullScreen, [&] { return QVariant(s.WindowIsFullScreen()); }, false},
      {key::MainWindowWidth, [&] { return QVariant(s.MainWindowWidth()); }, 0},
      {key::LastSaveURL, [&] { return QVariant(s.LastSaveURL().isEmpty()); }, true},
      {key::FirstLaunchOfAppC, [&] { return QVariant(s.FirstLaunchOfAppC().isValid()); }, false},
  };
  for (const Case& c : cases) {
    const QVariant value = c.read();
    // The type picks the comparison, with bool first. The URL and date rows land here too, because
    // their lambdas return isEmpty() or isValid() and not the value itself.
    if (value.typeId() == QMetaType::Bool || c.expected.typeId() == QMetaType::Bool) {
      EXPECT_EQ(value.toBool(), c.expected.toBool()) << c.key;
    } else if (c.expected.typeId() == QMetaType::QString) {
      EXPECT_EQ(value.toString(), c.expected.toString()) << c.key;
    } else {
      // Numbers are compared as doubles because the two sides may hold different numeric types:
      // the expected 300 is an int and 0.8 a double. EXPECT_DOUBLE_EQ allows a few units of
      // rounding in the last place.
      EXPECT_DOUBLE_EQ(value.toDouble(), c.expected.toDouble()) << c.key;
    }
  }
  // The two registered-only keys have no accessor but are there.
  EXPECT_EQ(defaults.integerValue(QString::fromLatin1(key::NumberOfCommandLineLaunches)), 0);
  // SaveDesternation and SaveDesternationType are two separate keys. The first is registered but
  // has no accessor; the accessor SaveDesternation() goes with the second, which has no default.
  EXPECT_TRUE(defaults.contains(QString::fromLatin1(key::SaveDesternation)));
  EXPECT_FALSE(defaults.contains(QString::fromLatin1(key::SaveDesternationType)));
}

TEST_F(SettingsTest, AccessorsStoreUnderTheirKeys) {
  settings.setSaveDesternation(model::SaveDesternationType::customFolder);
  settings.setAfterSaveAction(model::AfterSaveActionType::openInDefaultViewer);
  settings.setShowSidebarAlways(true);
  settings.setNumberOfAppLaunches(12);
  settings.setFilesSortKey(QStringLiteral("fileSize"));
  // The folder name is chosen to break careless storing: a bare "#" would start a fragment, "%"
  // would start an escape, and the space, the apostrophe and "ë" have to survive encoding.
  const QUrl folderUrl = QUrl::fromLocalFile(QStringLiteral("/home/ann/Zoë's PDFs/#1 100%"));
  settings.setCustomSaveDesternationURL(folderUrl);

  // The fixture's own defaults object is still open here, so the values must be readable by a
  // second one on the same path without a separate save call.
  platform::UserDefaults reread(path);
  Settings again(reread);
  // The enum is stored as its number, 2 for customFolder, under SaveDesternationType. No defaults
  // are registered in this test, so the similarly named SaveDesternation must stay absent
  // altogether.
  EXPECT_EQ(reread.integerValue(QString::fromLatin1(key::SaveDesternationType)), 2);
  EXPECT_FALSE(reread.contains(QString::fromLatin1(key::SaveDesternation)));
  EXPECT_EQ(again.SaveDesternation(), model::SaveDesternationType::customFolder);
  EXPECT_EQ(again.AfterSaveAction(), model::AfterSaveActionType::openInDefaultViewer);
  EXPECT_TRUE(again.ShowSidebarAlways());
  EXPECT_EQ(again.NumberOfAppLaunches(), 12);
  EXPECT_EQ(again.FilesSortKey(), QStringLiteral("fileSize"));
  EXPECT_EQ(again.CustomSaveDesternationURL(), folderUrl);
  EXPECT_EQ(again.CustomSaveDesternationURL().toLocalFile(), folderUrl.toLocalFile());

  // An empty URL removes the key instead of storing an empty value, so contains() turns false
  // again.
  again.setCustomSaveDesternationURL(QUrl());
  EXPECT_FALSE(reread.contains(QString::fromLatin1(key::CustomSaveDesternationURL)));
}

TEST_F(SettingsTest, ValuesOutsideTheirRangeOrTypeReadAsTheSafeChoice) {
  struct Case {
    const char* key;
    QVariant stored;
  };
  // 7 and 3 lie above the known values of their enums, -1 and -2 below them. An accessor that
  // merely cast the number would return an enum value that has no name.
  const Case cases[] = {
      {key::AfterSaveAction, QVariant::fromValue(qint64{7})},
      {key::AfterSaveAction, QVariant::fromValue(qint64{-1})},
      {key::SaveDesternationType, QVariant::fromValue(qint64{3})},
      {key::SaveDesternationType, QVariant::fromValue(qint64{-2})},
  };
  // Nothing is cleared between rows, so both accessors are checked each time. In the first row
  // SaveDesternationType is still absent and in the third AfterSaveAction still holds -1; absent
  // and bad values must give the same fallback.
  for (const Case& c : cases) {
    defaults.setValue(QString::fromLatin1(c.key), c.stored);
    EXPECT_EQ(settings.AfterSaveAction(), model::AfterSaveActionType::nothing) << c.key;
    EXPECT_EQ(settings.SaveDesternation(), model::SaveDesternationType::lastSaveFolder) << c.key;
  }
  // The sort key falls back to "title" without any value, and for a value that is no text.
  EXPECT_EQ(settings.FilesSortKey(), QStringLiteral("title"));
  defaults.setValue(QString::fromLatin1(key::FilesSortKey), QVariant::fromValue(qint64{4}));
  EXPECT_EQ(settings.FilesSortKey(), QStringLiteral("title"));
}

TEST_F(SettingsTest, RevertRestoresOnlyTheRevertibleSettings) {
  model::registerDefaultSettings(defaults);
  // Fewer settings are revertible (23) than registered (29). The values set below come from both
  // groups, so the revert can be seen to skip some of them.
  EXPECT_EQ(model::initialSettingValues().size(), 23);
  settings.setOpenFilesInSubfolders(false);
  settings.setPostfix(QStringLiteral("-small"));
  settings.setClosingWindowQuitsApp(false);
  settings.setNumberOfAppLaunches(9);
  settings.setVersion420MigrationHasBeenDone(true);
  settings.setSaveDesternation(model::SaveDesternationType::originalFolder);
  // ASSERT and not EXPECT, because the totals 100 and 40 and the count 1 checked after the revert
  // mean nothing if this call failed.
  ASSERT_TRUE(model::recordStatistics(defaults, 100, 40));

  model::revertToInitialValues(defaults);
  EXPECT_TRUE(settings.OpenFilesInSubfolders());
  EXPECT_EQ(settings.Postfix(), QStringLiteral(" -compressed"));
  EXPECT_TRUE(settings.ClosingWindowQuitsApp());
  // From here on the values must outlive the revert: the launch count, the migration mark, the
  // statistics and the chosen save destination.
  EXPECT_EQ(settings.NumberOfAppLaunches(), 9);
  EXPECT_TRUE(settings.Version420MigrationHasBeenDone());
  EXPECT_EQ(settings.StatisticsOriginalFileSizeTotal(), 100);
  EXPECT_EQ(settings.StatisticsCompressedFileSizeTotal(), 40);
  EXPECT_EQ(settings.NumberOfCompressedFileSaves(), 1);
  EXPECT_EQ(settings.SaveDesternation(), model::SaveDesternationType::originalFolder);
}

TEST_F(SettingsTest, StatisticsAddUpAndPersist) {
  model::registerDefaultSettings(defaults);
  ASSERT_TRUE(model::recordStatistics(defaults, 1'000'000, 400'000));
  ASSERT_TRUE(model::recordStatistics(defaults, 500'000, 100'000));
  // No defaults are registered on this second object, so the totals can come only from what
  // recordStatistics stored: 1 000 000 + 500 000 and 400 000 + 100 000, with one save counted per
  // call.
  platform::UserDefaults reread(path);
  Settings again(reread);
  EXPECT_EQ(again.StatisticsOriginalFileSizeTotal(), 1'500'000);
  EXPECT_EQ(again.StatisticsCompressedFileSizeTotal(), 500'000);
  EXPECT_EQ(again.NumberOfCompressedFileSaves(), 2);
}

TEST_F(SettingsTest, StatisticsTotalsStopAtTheLargest64BitValue) {
  const qint64 largest = std::numeric_limits<qint64>::max();
  // Ten below the limit, so adding 100 would pass it by 90. Signed overflow is undefined in C++,
  // so the sum has to be capped before it is formed, not corrected afterwards.
  settings.setStatisticsOriginalFileSizeTotal(largest - 10);
  ASSERT_TRUE(model::recordStatistics(defaults, 100, 5));
  EXPECT_EQ(settings.StatisticsOriginalFileSizeTotal(), largest);
  // The two totals are capped separately: this one had no stored value, counts as 0 and becomes 5,
  // and the call still reports success.
  EXPECT_EQ(settings.StatisticsCompressedFileSizeTotal(), 5);
}

TEST_F(SettingsTest, FirstLaunchDateIsSetOnceAndReplacesAValueOfAnotherType) {
  // creationDate below needs an existing folder to look at.
  QDir().mkpath(platform::AppPaths::dataDir());
  // One second of slack, so that a stored date which lost its fraction of a second does not count
  // as earlier than the start of the test.
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
  // A text under the date's key must be treated like a missing date and replaced, not kept because
  // the key is present.
  defaults.setValue(QString::fromLatin1(key::FirstLaunchOfAppC), QStringLiteral("yesterday"));
  model::registerFirstLaunchDate(defaults);
  const QDateTime first = settings.FirstLaunchOfAppC();
  ASSERT_TRUE(first.isValid());
  const auto created = platform::creationDate(platform::AppPaths::dataDir());
  // Not every file system records a creation time, so both outcomes are accepted: the data
  // folder's creation date if there is one, otherwise a time no earlier than the start of the
  // test.
  if (created) {
    EXPECT_EQ(first.toSecsSinceEpoch(), created->toSecsSinceEpoch());
  } else {
    EXPECT_GE(first, before);
  }

  const QDateTime fixed(QDate(2020, 2, 29), QTime(12, 0), Qt::UTC);
  // With a real date in place a second registration must leave it alone, or the first launch would
  // move forward on later starts.
  defaults.setValue(QString::fromLatin1(key::FirstLaunchOfAppC), fixed);
  model::registerFirstLaunchDate(defaults);
  EXPECT_EQ(settings.FirstLaunchOfAppC(), fixed);
}

}  // namespace
