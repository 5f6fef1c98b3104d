// The rules of the general pane, the statistics window's figures and the updater's choice, without
// their windows.
#include "ModelTestSupport.h"

#include <model/preferences/GeneralPreferences.h>
#include <model/preferences/StatisticsFigures.h>
#include <model/preferences/UpdateFeed.h>
#include <model/preferences/UpdaterDelegate.h>
#include <model/settings/Settings.h>

#include <platform/AppPaths.h>
#include <platform/PropertyList.h>
#include <platform/StatisticsFile.h>
#include <platform/UserDefaults.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <optional>

using model::Settings;

namespace {

// The members are built in declaration order: the folder, the defaults stored in it, then settings
// and general, which both refer to those same defaults. A test can therefore write through one and
// check through the other. The default settings are registered in the constructor body, once all
// four exist.
class GeneralPreferencesTest : public ::testing::Test {
 protected:
  GeneralPreferencesTest() { model::registerDefaultSettings(defaults); }
  modeltest::ScratchFolder folder;
  platform::UserDefaults defaults{folder.path(QStringLiteral("settings.plist"))};
  Settings settings{defaults};
  model::GeneralPreferences general{defaults};
};

TEST_F(GeneralPreferencesTest, OnlyTheThreeDestinationTagsAreStored) {
  struct Case {
    std::optional<int> tag;
    bool stored;
    // The destination expected after the call, whether or not the tag was stored.
    model::SaveDesternationType after;
  };
  using T = model::SaveDesternationType;
  // The cases share one store and depend on their order. Tag 2 selects customFolder and tag 1
  // originalFolder; then 3, -1 and a missing tag are refused and must leave originalFolder in
  // place, until 0 selects lastSaveFolder.
  for (const Case& c : {Case{2, true, T::customFolder}, Case{1, true, T::originalFolder},
                        Case{3, false, T::originalFolder}, Case{-1, false, T::originalFolder},
                        Case{std::nullopt, false, T::originalFolder}, Case{0, true, T::lastSaveFolder}}) {
    // The -99 only labels the missing tag in a failure message; it is never passed to the code
    // under test.
    EXPECT_EQ(general.storeSaveDesternation(c.tag), c.stored) << c.tag.value_or(-99);
    EXPECT_EQ(general.saveDesternation(), c.after) << c.tag.value_or(-99);
  }
}

TEST_F(GeneralPreferencesTest, TheCustomFolderMustBeALocalFolder) {
  const QUrl folderUrl = QUrl::fromLocalFile(folder.root());
  EXPECT_TRUE(general.setCustomSaveDesternationURL(folderUrl));
  // The file really exists, so the refusal below comes from its not being a folder rather than
  // from a missing path.
  modeltest::writeFile(folder.path(QStringLiteral("file.pdf")), "%PDF");
  EXPECT_FALSE(
      general.setCustomSaveDesternationURL(QUrl::fromLocalFile(folder.path(QStringLiteral("file.pdf")))));
  EXPECT_FALSE(general.setCustomSaveDesternationURL(QUrl(QStringLiteral("https://example.org/"))));
  // Both refused URLs must leave the folder accepted first untouched.
  EXPECT_EQ(general.customSaveDesternationURL(), folderUrl);
  // An empty URL is accepted and clears the stored folder, unlike the two invalid ones above.
  EXPECT_TRUE(general.setCustomSaveDesternationURL(QUrl()));
  EXPECT_TRUE(general.customSaveDesternationURL().isEmpty());
}

TEST_F(GeneralPreferencesTest, RevertAlsoPutsBackTheDestinationButKeepsCountersAndStatistics) {
  // Each value set here differs from what is expected after the revert, except the launch count
  // and the statistics, which have to survive it.
  settings.setOpenFilesInSubfolders(false);
  settings.setPostfix(QStringLiteral("-small"));
  settings.setSaveDesternation(model::SaveDesternationType::customFolder);
  settings.setCustomSaveDesternationURL(QUrl::fromLocalFile(folder.root()));
  settings.setNumberOfAppLaunches(7);
  settings.setOverwriteOriginalFileSuppress(true);
  ASSERT_TRUE(model::recordStatistics(defaults, 100, 40));

  general.revertToFactoryDefaults();
  EXPECT_TRUE(settings.OpenFilesInSubfolders());
  EXPECT_EQ(settings.Postfix(), QStringLiteral(" -compressed"));
  EXPECT_FALSE(settings.OverwriteOriginalFileSuppress());
  EXPECT_EQ(settings.SaveDesternation(), model::SaveDesternationType::lastSaveFolder);
  EXPECT_TRUE(settings.CustomSaveDesternationURL().isEmpty());
  EXPECT_EQ(settings.NumberOfAppLaunches(), 7);
  EXPECT_EQ(settings.StatisticsOriginalFileSizeTotal(), 100);
}

TEST_F(GeneralPreferencesTest, WarningsComeBackAndAnEmptyPostfixIsNotAppended) {
  settings.setOverwriteOriginalFileSuppress(true);
  settings.setSuppressFileCorruptWarning(true);
  general.resetDontAskMeWarnings();
  EXPECT_FALSE(settings.OverwriteOriginalFileSuppress());
  EXPECT_FALSE(settings.SuppressFileCorruptWarning());

  struct Case {
    const char* postfix;
    bool append;
    bool appendAfter;
  };
  // The return value tells whether the rule changed the switch. An empty postfix with appending on
  // turns it off and returns true; with appending already off nothing changes and it returns
  // false. A single space counts as a postfix, so the switch stays on.
  for (const Case& c :
       {Case{"", true, false}, Case{" ", true, true}, Case{"-small", true, true}, Case{"", false, false}}) {
    settings.setPostfix(QString::fromLatin1(c.postfix));
    settings.setAppendPostfix(c.append);
    EXPECT_EQ(general.applyPostfixRule(), c.append != c.appendAfter) << '"' << c.postfix << '"';
    EXPECT_EQ(settings.AppendPostfix(), c.appendAfter) << '"' << c.postfix << '"';
  }
}

// The statistics window's table: four stores, two rows.
class StatisticsFiguresTest : public ::testing::Test {
 protected:
  StatisticsFiguresTest() {
    // pathOf takes no folder, so the store files cannot be directed into the scratch folder. The
    // whole preferences folder is deleted and made again before each test, so that totals left by
    // an earlier one are not added in.
    QDir(platform::AppPaths::preferencesDir()).removeRecursively();
    QDir().mkpath(platform::AppPaths::preferencesDir());
  }
  static QString pathOf(platform::StatisticsFile::Store store) {
    return platform::StatisticsFile::pathOf(store);
  }
  static void write(platform::StatisticsFile::Store store, const QVariant& root) {
    ASSERT_TRUE(platform::PropertyList::writeFile(pathOf(store), root));
  }
  // An invalid argument leaves its key out, which lets a case build a store holding just one of
  // the two totals.
  static QVariantMap totals(const QVariant& original, const QVariant& compressed) {
    QVariantMap map;
    if (original.isValid()) map.insert(QStringLiteral("StatisticsOriginalFileSizeTotal"), original);
    if (compressed.isValid()) map.insert(QStringLiteral("StatisticsCompressedFileSizeTotal"), compressed);
    return map;
  }
  modeltest::ScratchFolder folder;
  platform::UserDefaults standard{folder.path(QStringLiteral("standard.plist"))};
};

using Store = platform::StatisticsFile::Store;

TEST_F(StatisticsFiguresTest, AFreshInstallationShowsZeroEverywhere) {
  const model::StatisticsFigures figures = model::readStatisticsFigures(standard);
  for (const model::StatisticsRow* row : {&figures.application, &figures.automation}) {
    EXPECT_EQ(row->original, 0);
    EXPECT_EQ(row->compressed, 0);
    EXPECT_EQ(row->saved(), 0);
    // With an original size of zero the ratio must be 0.0, not the NaN that 0 / 0 would give.
    EXPECT_EQ(row->averageCompressionRatio(), 0.0);
    EXPECT_TRUE(row->unreadable.isEmpty());
  }
  EXPECT_EQ(model::statisticsByteText(0), QStringLiteral("0 bytes"));
}

TEST_F(StatisticsFiguresTest, TheFrontEndsAddUpByTheirStoresRules) {
  struct Case {
    const char* name;
    QVariant clt, aa, suite;  // invalid: no file
    qint64 original, compressed;
    QStringList unreadable;
  };
  // An invalid variant has two uses: as a root it means that no file is written, and as an
  // argument of totals it omits the key.
  const QVariant none;
  const QByteArray garbage("\x01\x02 not a property list");
  // Complete stores add up: 1000 + 500 original and 400 + 300 compressed. The clt and aa stores
  // count only when both totals are usable, so a lone 1000 gives 0 and a compressed total held as
  // a string drops aa altogether. The suite's totals count singly: its lone 2 makes 10 + 2 = 12
  // while compressed stays 5. A wrong value type is not reported as unreadable, but a root that is
  // not a dictionary is.
  const Case cases[] = {
      {"clt and suite",
       totals(qint64(1000), qint64(400)),
       none,
       totals(qint64(500), qint64(300)),
       1500,
       700,
       {}},
      {"clt holds one total only", totals(qint64(1000), none), none, none, 0, 0, {}},
      {"aa's compressed total is a string",
       totals(qint64(10), qint64(5)),
       totals(qint64(1000), QStringLiteral("400")),
       totals(qint64(2), none),
       12,
       5,
       {}},
      {"a root array counts as unreadable",
       QVariantList{qint64(1)},
       totals(qint64(8), qint64(9)),
       none,
       8,
       9,
       {pathOf(Store::CommandLineTool)}},
      {"more compressed than original", totals(qint64(100), qint64(250)), none, none, 100, 250, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [store, root] :
         {std::pair{Store::CommandLineTool, c.clt}, std::pair{Store::WorkflowAction, c.aa},
          std::pair{Store::GroupSuite, c.suite}}) {
      // Removing the file first keeps a store from the previous case out of this sum when the
      // present case has none.
      QFile::remove(pathOf(store));
      if (root.isValid()) write(store, root);
    }
    const model::StatisticsRow row = model::readStatisticsFigures(standard).automation;
    EXPECT_EQ(row.original, c.original);
    EXPECT_EQ(row.compressed, c.compressed);
    // The saving is signed: the last case expects 100 - 250 = -150, not a value cut off at zero.
    EXPECT_EQ(row.saved(), c.original - c.compressed);
    EXPECT_EQ(row.unreadable, c.unreadable);
  }
  // 1 - 700 / 1500.
  EXPECT_NEAR((model::StatisticsRow{1500, 700, {}}).averageCompressionRatio(), 0.5333, 1e-4);
  // 1 - 250 / 100 = -1.5, so files that grew show a negative ratio.
  EXPECT_LT((model::StatisticsRow{100, 250, {}}).averageCompressionRatio(), 0.0);
  // The command line store of the last case is still on disk and readable, so only the damaged
  // file may be listed.
  modeltest::writeFile(pathOf(Store::WorkflowAction), garbage);
  EXPECT_EQ(model::readStatisticsFigures(standard).automation.unreadable,
            QStringList{pathOf(Store::WorkflowAction)});
}

TEST_F(StatisticsFiguresTest, TheApplicationRowComesFromItsSettings) {
  // Recorded through the defaults, not a store file: 4000 - 1000 = 3000 saved, and 1 - 1000 / 4000
  // = 0.75.
  ASSERT_TRUE(model::recordStatistics(standard, 4000, 1000));
  const model::StatisticsRow row = model::readStatisticsFigures(standard).application;
  EXPECT_EQ(row.original, 4000);
  EXPECT_EQ(row.saved(), 3000);
  EXPECT_DOUBLE_EQ(row.averageCompressionRatio(), 0.75);
  // The C locale fixes the decimal point, so the expected texts do not depend on the machine's
  // language.
  EXPECT_EQ(model::statisticsRatioText(0.75, QLocale::c()), QStringLiteral("75.0%"));
  // Units are decimal, 1,500,000 / 1,000,000 = 1.5, and the minus sign is kept for files that
  // grew.
  EXPECT_EQ(model::statisticsByteText(-1'500'000, QLocale::c()), QStringLiteral("-1.5 MB"));
}

TEST(UpdateFeedTest, VersionsCompareByNumberAndAReleaseFollowsItsPrereleases) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // Missing parts count as zero, so 4.2 equals 4.2.0, and parts compare as numbers, so 4.10
  // follows 4.9 and Beta 10 follows Beta 9. A prerelease sorts before its release, and rc after
  // beta. Letter case and the separators around the beta label make no difference.
  for (const Case& c :
       {Case{"4.2", "4.2.0", 0}, Case{"4.10", "4.9", 1}, Case{"4.2.1", "4.2", 1},
        Case{"4.3 Beta 2", "4.3", -1}, Case{"4.3 Beta 10", "4.3 Beta 9", 1}, Case{"4.3rc1", "4.3 beta 4", 1},
        Case{"4.3-beta.2", "4.3 Beta 2", 0}, Case{"5", "4.99.99", 1}}) {
    EXPECT_EQ(model::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order)
        << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign exactly; the result is compared with -1, 0 or 1,
    // not merely with its sign.
    EXPECT_EQ(model::compareVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), -c.order)
        << c.b << " vs " << c.a;
  }
}

TEST(UpdateFeedTest, ItemsKeepTheirOrderAndOnlyHttpsLinks) {
  // The version appears under three different element names, and each must be recognised. The
  // javascript and http links are there to be dropped while their items stay in the list.
  const QByteArray feed = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:app="https://www.vindorax.org/xml/update">
  <channel><title>PDF Vindorax</title>
    <item><title>Version 4.3 BETA 1</title><app:version>4.3 Beta 1</app:version>
      <link>https://www.vindorax.org/4.3b1</link></item>
    <item><title>Version 4.2.1</title><version>4.2.1</version><link>javascript:alert(1)</link></item>
    <item><title>No version</title></item>
    <item><app:shortVersionString>4.1</app:shortVersionString><link>http://www.vindorax.org/4.1</link></item>
  </channel>
</rss>)";
  const auto parsed = model::parseUpdateFeed(feed);
  ASSERT_TRUE(parsed.ok) << parsed.error.toStdString();
  // Four items go in and three come out, since the one without a version is left out. Index 2 is
  // therefore the 4.1 item, which has no title.
  ASSERT_EQ(parsed.value.size(), 3);
  EXPECT_EQ(parsed.value[0].versionString, QStringLiteral("4.3 Beta 1"));
  EXPECT_EQ(parsed.value[0].link, QUrl(QStringLiteral("https://www.vindorax.org/4.3b1")));
  EXPECT_TRUE(parsed.value[1].link.isEmpty());
  EXPECT_TRUE(parsed.value[2].title.isEmpty());
  EXPECT_TRUE(parsed.value[2].link.isEmpty());

  // No content, markup that breaks off and a well-formed document with another root must each be
  // reported as a failure, not as an empty feed.
  for (const char* broken : {"", "<rss><channel><item>", "<html/>"})
    EXPECT_FALSE(model::parseUpdateFeed(QByteArray(broken)).ok) << broken;
  // An external entity is never loaded.
  const auto external = model::parseUpdateFeed(
      "<!DOCTYPE rss [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      "<rss><channel><item><title>&x;</title><version>5</version></item></channel></rss>");
  // Refusing the feed and returning the item without the file's content are both acceptable. A
  // passwd file normally has an entry for root, so that word would reveal that the file was read.
  if (external.ok && !external.value.isEmpty()) {
    EXPECT_FALSE(external.value.first().title.contains(QLatin1String("root")));
  }
}

// A null title stands for a feed item that has none; the link stays empty because the choice of
// update is tested without it.
model::UpdateFeedItem item(const char* title, const char* version) {
  return {title ? QString::fromLatin1(title) : QString(), QString::fromLatin1(version), QUrl()};
}

TEST(UpdaterTest, TheOfferFollowsTheBetaRuleAndIsAlwaysNewer) {
  struct Case {
    const char* name;
    bool betas;
    QList<model::UpdateFeedItem> feed;
    const char* delegateAnswer;  // nullptr: none
    const char* offered;         // nullptr: nothing offered
    const char* logged;
  };
  // The choice has two stages. The delegate picks the first titled item without upper-case BETA,
  // or gives no answer; chooseUpdate then offers only what is newer than the running 4.2. So 4.2.0
  // is the delegate's answer but is not offered, being equal to 4.2. No answer leads to the newest
  // item when betas are wanted, here 4.3 Beta 1 though it is listed second, and to nothing when
  // they are not.
  const Case cases[] = {
      {"the first regular version after a beta",
       false,
       {item("Version 4.3 BETA 1", "4.3 Beta 1"), item("Version 4.2.1", "4.2.1")},
       "4.2.1",
       "4.2.1",
       "Found Version 4.2.1 (4.2.1)"},
      {"lower-case beta counts as regular", false, {item("Version 4.3 beta", "4.3")}, "4.3", "4.3", "Found "},
      {"betas wanted: the newest of all",
       true,
       {item("Version 4.2.1", "4.2.1"), item("Version 4.3 BETA 1", "4.3 Beta 1")},
       nullptr,
       "4.3 Beta 1",
       "Use Beta Version if available"},
      {"only betas and not wanted: nothing",
       false,
       {item("Version 4.3 BETA 1", "4.3 Beta 1")},
       nullptr,
       nullptr,
       "Only found betas, so return beta"},
      {"an empty feed", false, {}, nullptr, nullptr, "Only found betas, so return beta"},
      {"untitled items are skipped", false, {item(nullptr, "9.0")}, nullptr, nullptr, "Only found betas"},
      {"the running version is not offered",
       false,
       {item("Version 4.2", "4.2.0")},
       "4.2.0",
       nullptr,
       "Found "},
      {"an older version is not offered", true, {item("Version 4.1", "4.1")}, nullptr, nullptr, "Use Beta"},
  };
  modeltest::ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a settings file named after it, so the beta switch of one case cannot reach
    // the next.
    platform::UserDefaults defaults(folder.path(QStringLiteral("%1.plist").arg(QLatin1String(c.name))));
    model::registerDefaultSettings(defaults);
    Settings(defaults).setDownloadBetaVersions(c.betas);
    model::UpdaterDelegate delegate;
    // Declared inside the loop so that its destructor ends this capture before the next case
    // starts one. It must precede both calls below, whose log lines are checked together.
    modeltest::LogCapture log;
    const auto answer = delegate.bestValidUpdate(c.feed, defaults);
    EXPECT_EQ(answer ? answer->versionString : QString(),
              c.delegateAnswer ? QString::fromLatin1(c.delegateAnswer) : QString());
    const auto offered = model::chooseUpdate(c.feed, delegate, defaults, QStringLiteral("4.2"));
    EXPECT_EQ(offered ? offered->versionString : QString(),
              c.offered ? QString::fromLatin1(c.offered) : QString());
    // contains ends the capture, so nothing logged after this point is seen; the text in the
    // failure message is the stored copy.
    EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged))) << log.text().toStdString();
  }
}

}  // namespace
