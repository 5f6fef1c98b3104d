// The statistics window: its figures from the four stores, the refresh after saves and
// compressions, a store it cannot read, and the picture copied or saved as PNG.
#include "UiTestSupport.h"

#include "preferences/StatisticsViewController.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/settings/Settings.h>

#include <platform/NotificationCenter.h>
#include <platform/StatisticsFile.h>
#include <platform/UserDefaults.h>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>

namespace {

using platform::StatisticsFile;
using uitest::AppHarness;

// Checks the statistics window against figures written to the stores behind its two rows. The
// application's own row is fed through recordStatistics, while the automation row adds up three
// statistics files. The window is opened once and must then follow new figures by itself, after a
// recorded save or a posted compression notification. The second test takes the picture of the
// window by its two ways out, the clipboard and a PNG file.
TEST(StatisticsWindow, ShowsBothRowsAndRefreshesAfterASave) {
  AppHarness h;
  h.launch();
  // The sums below hold only if the three automation stores start empty, so their files are
  // removed first.
  for (StatisticsFile::Store store :
       {StatisticsFile::Store::CommandLineTool, StatisticsFile::Store::WorkflowAction,
        StatisticsFile::Store::GroupSuite})
    QFile::remove(StatisticsFile::pathOf(store));
  ASSERT_TRUE(StatisticsFile(StatisticsFile::Store::CommandLineTool).add(1'000'000, 400'000).ok);
  ASSERT_TRUE(StatisticsFile(StatisticsFile::Store::GroupSuite).add(500'000, 300'000).ok);
  h.app().showStatistics();
  preferences::StatisticsViewController* window = h.app().statisticsViewController();
  EXPECT_EQ(window->pdfVindoraxTotalFileSizeOriginalsTextField()->text(), QStringLiteral("0 bytes"));
  // The originals add up to 1,000,000 + 500,000 = 1.5 MB. The savings are 600,000 + 200,000 = 800
  // KB, and 800 / 1500 gives 53.3%, a ratio of the totals and not the mean of 60% and 40%.
  EXPECT_EQ(window->automationTotalFileSizeOriginalsTextField()->text(), QStringLiteral("1.5 MB"));
  EXPECT_EQ(window->automationTotalSavedFileSizeTextField()->text(), QStringLiteral("800 KB"));
  EXPECT_EQ(window->automationAverageCompressionRatioTextField()->text(), QStringLiteral("53.3%"));
  EXPECT_TRUE(window->subtitleTextField()->text().startsWith(QStringLiteral("since ")));
  EXPECT_FALSE(window->unreadableNotice()->isVisible());

  // The file writer records a save: the window follows without a compression.
  ASSERT_TRUE(model::recordStatistics(platform::UserDefaults::standard(), 4'000'000, 1'000'000));
  // 4,000,000 shrunk to 1,000,000 saves 3 MB, which is 75.0% of the original.
  EXPECT_EQ(window->pdfVindoraxTotalSavedFileSizeTextField()->text(), QStringLiteral("3 MB"));
  EXPECT_EQ(window->pdfVindoraxAverageCompressionRatioTextField()->text(), QStringLiteral("75.0%"));

  // A file that cannot be read is named, not counted as zero in silence.
  QFile broken(StatisticsFile::pathOf(StatisticsFile::Store::WorkflowAction));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("\x01 not a property list");
  broken.close();
  // Writing the broken file tells the window nothing, so the notification is what makes it read
  // the stores again.
  platform::NotificationCenter::defaultCenter().post(
      QString::fromLatin1(model::RVCompressionHasBeenSuccessfullNotification));
  EXPECT_TRUE(window->unreadableNotice()->isVisible());
  EXPECT_TRUE(window->unreadableNotice()->text().contains(QStringLiteral("aa.plist")));
  // The other two stores still count when one is unreadable, and the broken file is left in place
  // rather than deleted or replaced.
  EXPECT_EQ(window->automationTotalFileSizeOriginalsTextField()->text(), QStringLiteral("1.5 MB"));
  EXPECT_TRUE(QFile::exists(broken.fileName()));
}

TEST(StatisticsWindow, ThePictureIsCopiedOrSavedAsPng) {
  AppHarness h;
  h.launch();
  h.app().showStatistics();
  preferences::StatisticsViewController* window = h.app().statisticsViewController();
  window->copyStatistics();
  EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());

  const QString path = h.path(QStringLiteral("statistics.png"));
  h.prompter().nextSavePanel = QUrl::fromLocalFile(path);
  window->saveStatisticsAsPicture();
  QImage saved;
  ASSERT_TRUE(saved.load(path, "PNG"));
  // The file must have the same pixel size as the snapshot taken from the window.
  EXPECT_EQ(saved.size(), window->snapshot().size());

  // Saving into a folder that does not exist must end in an alert.
  h.prompter().nextSavePanel = QUrl::fromLocalFile(h.path(QStringLiteral("no/folder/statistics.png")));
  window->saveStatisticsAsPicture();
  ASSERT_EQ(h.prompter().alerts.size(), 1);
  EXPECT_EQ(h.prompter().alerts.first().message, QStringLiteral("The picture could not be saved."));
}

}  // namespace
