// The window-free logic of the application: sorting, status texts, open requests, the window
// frame, the statistics item and the launcher badge.
#include "DocumentTestSupport.h"
#include "ModelTestSupport.h"

#include <model/application/DockTile.h>
#include <model/application/OpenRequest.h>
#include <model/application/StatisticsTotals.h>
#include <model/application/WindowFrame.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/ExtendedArrayController.h>
#include <model/filelist/SortDescriptor.h>
#include <model/filelist/StatusSummary.h>
#include <model/settings/Settings.h>

#include <platform/AppPaths.h>
#include <platform/Formatters.h>
#include <platform/PropertyList.h>
#include <platform/UserDefaults.h>

#include <gtest/gtest.h>

#include <QDir>

#include <limits>

namespace {

// A list row with just the two properties the sort keys read by name. Q_OBJECT in a source file is
// why the generated moc file is included at the end.
class Item : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title MEMBER m_title)
  Q_PROPERTY(qint64 fileSize MEMBER m_size)
 public:
  Item(QString title, qint64 size) : m_title(std::move(title)), m_size(size) {}
  QString m_title;
  qint64 m_size;
};

// Reads the titles in the arranged order, through the property system as the list itself has only
// plain objects.
QStringList titles(const model::ExtendedArrayController& list) {
  QStringList out;
  for (QObject* object : list.arrangedObjects()) out << object->property("title").toString();
  return out;
}

// Titles compare by the value of their numbers and without regard to case: 2, 3, 10, where a plain
// text sort would put "Report 10" first. The sizes 50, 7 and 5 belong to the same order, so
// sorting by size from the largest down expects the same list.
TEST(SortingTest, TitlesSortByNumberValueAndSizesLargestFirst) {
  Item a(QStringLiteral("Report 10"), 5), b(QStringLiteral("Report 2"), 50), c(QStringLiteral("report 3"), 7);
  model::ExtendedArrayController list;
  for (Item* item : {&a, &b, &c}) list.addObject(item);
  list.setSortDescriptor(model::SortDescriptor::forFilesSortKey(QStringLiteral("title")));
  EXPECT_EQ(titles(list), (QStringList{QStringLiteral("Report 2"), QStringLiteral("report 3"),
                                       QStringLiteral("Report 10")}));
  list.setSortDescriptor(model::SortDescriptor::forFilesSortKey(QStringLiteral("fileSize")));
  EXPECT_EQ(titles(list), (QStringList{QStringLiteral("Report 2"), QStringLiteral("report 3"),
                                       QStringLiteral("Report 10")}));
  // The sort goes back to the title before the selection is made, so that the next descriptor is a
  // change of key and not a repeat.
  list.setSortDescriptor(model::SortDescriptor::forFilesSortKey(QStringLiteral("title")));
  // The selection follows its objects through a re-sort.
  list.setSelectedObjects({&a});
  list.setSortDescriptor(model::SortDescriptor::forFilesSortKey(QStringLiteral("fileSize")));
  EXPECT_EQ(list.selectedObjects(), QList<QObject*>{&a});
}

// A missing value compares as less than 0.5, which puts it at the end when the largest come first.
// A key path whose first step does not exist gives an invalid variant, the form in which the
// comparator meets such a value.
TEST(SortingTest, AMissingValueSortsLastWhenDescending) {
  Item a(QStringLiteral("a"), 1);
  model::KeyPathComparator comparator(
      model::SortDescriptor::forFilesSortKey(QStringLiteral("missing.percentValue")));
  EXPECT_EQ(comparator.compareValues(QVariant(), QVariant(0.5)), -1);
  EXPECT_FALSE(model::valueForKeyPath(&a, QStringLiteral("missing.percentValue")).isValid());
}

// Rows 0 and 1 are selected. With no clicked row (-1) the selection is the target; a click on row
// 2, outside it, targets that row alone; a click on row 1, inside it, targets both selected rows
// again.
TEST(TargetObjectsTest, AClickOutsideTheSelectionTargetsOnlyTheClickedRow) {
  Item a(QStringLiteral("a"), 1), b(QStringLiteral("b"), 2), c(QStringLiteral("c"), 3);
  model::ExtendedArrayController list;
  for (Item* item : {&a, &b, &c}) list.addObject(item);
  int clicked = -1;
  // The provider reads the variable by reference, so the test moves the click by assigning to it.
  list.setClickedRowProvider([&] { return clicked; });
  list.setSelectedObjects({&a, &b});
  EXPECT_EQ(list.targetObjects(), (QList<QObject*>{&a, &b}));
  clicked = 2;
  EXPECT_EQ(list.targetObjects(), QList<QObject*>{&c});
  clicked = 1;
  EXPECT_EQ(list.targetObjects(), (QList<QObject*>{&a, &b}));
}

// Counts that a case does not name are zero and must leave no text, so the empty case expects
// three empty strings. The centre lists the states, joined by commas, and the left side gives the
// number of files.
TEST(StatusTextTest, PartsThatAreNotZeroInTheirOrder) {
  struct Case {
    model::StatusCounts counts;
    const char* centre;
    const char* left;
    const char* leftPointer;
  };
  // Expected numbers come from the platform formatters, so the test checks which figure is shown
  // and not how it is written.
  const QString percent75 = platform::percentReduceString(0.75);
  const QString bytes = platform::byteCountString(750000);
  const Case cases[] = {
      {{}, "", "", ""},
      {{.files = 1, .compressing = 1}, "1 compressing", "1 file", "1 file"},
      {{.files = 3, .failed = 2, .passwordProtected = 1}, "2 failed, 1 protected", "3 files", "3 files"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(model::centeredStatusText(c.counts), QString::fromLatin1(c.centre));
    EXPECT_EQ(model::leftStatusText(c.counts, model::PointerOverStatusBar::no), QString::fromLatin1(c.left));
    EXPECT_EQ(model::leftStatusText(c.counts, model::PointerOverStatusBar::yes),
              QString::fromLatin1(c.leftPointer));
  }
  // One file reduced by 0.75 has saved 750000 bytes. The left text shows the percentage, and the
  // bytes in its place while the pointer is over the bar.
  const model::StatusCounts reduced{.files = 1, .successful = 1, .savedBytes = 750000, .reductionSum = 0.75};
  EXPECT_EQ(model::leftStatusText(reduced, model::PointerOverStatusBar::no),
            QStringLiteral("1 file, ") + percent75);
  EXPECT_EQ(model::leftStatusText(reduced, model::PointerOverStatusBar::yes),
            QStringLiteral("1 file, ") + bytes);
}

// Only the two folders are made on disk. They have to exist, because a folder whose name ends like
// a profile can be told from a profile file only by looking at it.
TEST(OpenRequestTest, PdfFilesAndFoldersGoToTheListProfilesAreImported) {
  modeltest::ScratchFolder scratch;
  QDir().mkpath(scratch.path(QStringLiteral("folder")));
  QDir().mkpath(scratch.path(QStringLiteral("folder.pdvxcp")));
  const auto url = [&](const char* name) {
    return QUrl::fromLocalFile(scratch.path(QString::fromLatin1(name)));
  };
  struct Case {
    QList<QUrl> urls;
    model::OpenRequestKind kind;
  };
  // A PDF decides for the list even with a profile beside it, and the profile ending is matched
  // without regard to case. Folders go to the list whatever their name, while other file types and
  // URLs that are not local files are ignored.
  const Case cases[] = {
      {{url("a.pdf"), url("b.pdvxcp")}, model::OpenRequestKind::addToFileList},
      {{url("B.PDVXCP")}, model::OpenRequestKind::importProfiles},
      {{url("folder")}, model::OpenRequestKind::addToFileList},
      {{url("folder.pdvxcp")}, model::OpenRequestKind::addToFileList},
      {{url("notes.txt")}, model::OpenRequestKind::nothing},
      {{QUrl(QStringLiteral("https://example.org/a.pdf"))}, model::OpenRequestKind::nothing},
  };
  // The first URL is added to the failure message, to show which case went wrong.
  for (const Case& c : cases)
    EXPECT_EQ(model::classifyOpenRequest(c.urls), c.kind) << c.urls.value(0).toString().toStdString();
}

// A frame that sticks out is moved and keeps its size: on a 1920 by 1080 screen an 800 by 600
// window can start at 1920 - 800 = 1120 and 1080 - 600 = 480 at most.
TEST(WindowFrameTest, AStoredFrameIsUsedOnlyWhereAScreenCanShowIt) {
  const QList<QRect> oneScreen{QRect(0, 0, 1920, 1080)};
  EXPECT_EQ(model::restorableWindowFrame(QRect(100, 100, 800, 600), oneScreen), QRect(100, 100, 800, 600));
  // Partly off the screen: moved inside.
  EXPECT_EQ(model::restorableWindowFrame(QRect(1500, 900, 800, 600), oneScreen), QRect(1120, 480, 800, 600));
  // On a second screen that is gone, or larger than every screen: not used.
  EXPECT_EQ(model::restorableWindowFrame(QRect(2500, 100, 800, 600), oneScreen), std::nullopt);
  EXPECT_EQ(model::restorableWindowFrame(QRect(0, 0, 2560, 1440), oneScreen), std::nullopt);
  // The same frame that was refused above fits once the second screen is there: it covers x from
  // 2500 to 3300, and that screen reaches from 1920 to 3840. It is returned unmoved.
  EXPECT_EQ(
      model::restorableWindowFrame(QRect(2500, 100, 800, 600), {oneScreen[0], QRect(1920, 0, 1920, 1080)}),
      QRect(2500, 100, 800, 600));
}

// Clearing the activity brings "BETA" back without setting the mark again. The second clearing
// changes nothing and must send no signal, so four calls leave three labels.
TEST(DockTileTest, TheActivityStandsInFrontOfTheMarkWithoutClearingIt) {
  model::DockTile tile;
  QStringList shown;
  QObject::connect(&tile, &model::DockTile::badgeLabelChanged, [&](const QString& label) { shown << label; });
  tile.setMark(QStringLiteral("BETA"));
  tile.setActivity(QStringLiteral("."));
  tile.setActivity(QString());
  tile.setActivity(QString());
  EXPECT_EQ(shown, (QStringList{QStringLiteral("BETA"), QStringLiteral("."), QStringLiteral("BETA")}));
}

// Gives each test two empty stores in a scratch folder. The files of the other programs are read
// from the preferences folder instead, which tests share, so the constructor removes what an
// earlier test may have left there.
class StatisticsTotalsTest : public ::testing::Test {
 protected:
  StatisticsTotalsTest()
      : m_standard(m_scratch.path(QStringLiteral("standard.plist"))),
        m_group(m_scratch.path(QStringLiteral("group.plist"))) {
    QDir().mkpath(platform::AppPaths::preferencesDir());
    QFile::remove(platform::AppPaths::preferencesFile(QStringLiteral("clt.plist")));
    QFile::remove(platform::AppPaths::preferencesFile(QStringLiteral("aa.plist")));
  }
  // A failed ASSERT_TRUE returns from this helper only: the test is marked as failed but runs on.
  static void writeTotals(const char* file, const QVariantMap& values) {
    ASSERT_TRUE(platform::PropertyList::writeFile(
        platform::AppPaths::preferencesFile(QString::fromLatin1(file)), values));
  }
  // Must stay declared before the two stores, since members are built in this order and the stores
  // take their paths from it.
  modeltest::ScratchFolder m_scratch;
  platform::UserDefaults m_standard;
  platform::UserDefaults m_group;
};

// A store counts only with both totals. At first just clt.plist does, which gives 3000000 -
// 1000000 = 2000000 saved; the lone 5000 in aa.plist is ignored, as it would otherwise count as
// fully saved.
TEST_F(StatisticsTotalsTest, AddsTheStoresThatHoldBothTotals) {
  writeTotals("clt.plist", {{QStringLiteral("StatisticsOriginalFileSizeTotal"), qint64(3000000)},
                            {QStringLiteral("StatisticsCompressedFileSizeTotal"), qint64(1000000)}});
  // Only one of the two totals: nothing from this file.
  writeTotals("aa.plist", {{QStringLiteral("StatisticsOriginalFileSizeTotal"), qint64(5000)}});
  model::StatisticsTotals totals = model::readAllStatisticsTotals(m_standard, m_group);
  EXPECT_EQ(totals.saved(), 2000000);

  // Now three stores count: 3000000 + 100 + 10 = 3000110 for the originals and 1000000 + 50 + 5 =
  // 1000055 for the compressed files. The difference, 2000055, is the amount in the title below.
  m_standard.setValue(QStringLiteral("StatisticsOriginalFileSizeTotal"), qint64(100));
  m_standard.setValue(QStringLiteral("StatisticsCompressedFileSizeTotal"), qint64(50));
  m_group.setValue(QStringLiteral("StatisticsOriginalFileSizeTotal"), qint64(10));
  m_group.setValue(QStringLiteral("StatisticsCompressedFileSizeTotal"), qint64(5));
  totals = model::readAllStatisticsTotals(m_standard, m_group);
  EXPECT_EQ(totals.originalSize, 3000110);
  EXPECT_EQ(totals.compressedSize, 1000055);

  const QDateTime since(QDate(2024, 3, 1), QTime(12, 0));
  const model::StatisticsItemText text = model::statisticsItemText(totals, since);
  EXPECT_EQ(text.title,
            QStringLiteral("You have saved %1 of disk space.").arg(platform::byteCountString(2000055)));
  EXPECT_TRUE(text.toolTip.startsWith(QStringLiteral("since ")));
  // Nothing saved, or no first launch: the item is hidden.
  EXPECT_FALSE(model::statisticsItemText({10, 10}, since).visible());
  EXPECT_FALSE(model::statisticsItemText(totals, QDateTime()).visible());
}

// A sum past the limit must stay at the largest value, where wrapping round would make the total
// negative.
TEST_F(StatisticsTotalsTest, SumsStopAtTheLargest64BitValue) {
  // The application's totals at the limit, and more from the command-line tool and the group.
  constexpr qint64 kLargest = std::numeric_limits<qint64>::max();
  m_standard.setValue(QStringLiteral("StatisticsOriginalFileSizeTotal"), kLargest);
  // Ten below the limit, so the group's 5 alone would still fit and the 1000 from clt.plist goes
  // past it. In whatever order the stores are added, the sum ends at the limit.
  m_standard.setValue(QStringLiteral("StatisticsCompressedFileSizeTotal"), kLargest - 10);
  writeTotals("clt.plist", {{QStringLiteral("StatisticsOriginalFileSizeTotal"), qint64(3000)},
                            {QStringLiteral("StatisticsCompressedFileSizeTotal"), qint64(1000)}});
  m_group.setValue(QStringLiteral("StatisticsOriginalFileSizeTotal"), qint64(10));
  m_group.setValue(QStringLiteral("StatisticsCompressedFileSizeTotal"), qint64(5));
  const model::StatisticsTotals totals = model::readAllStatisticsTotals(m_standard, m_group);
  EXPECT_EQ(totals.originalSize, kLargest);
  EXPECT_EQ(totals.compressedSize, kLargest);
}

}  // namespace

#include "ApplicationLogicTest.moc"
