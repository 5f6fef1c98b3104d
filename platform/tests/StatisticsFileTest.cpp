// The statistics file's update rule: sums, kept entries, unusable files set aside, the lock; and
// how readers count what they find.
#include "platform/StatisticsFile.h"

#include "SmallTmpfs.h"
#include "TestEnvironment.h"
#include "platform/AppPaths.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <CaseName.h>

#include <QDir>
#include <QFile>
#include <QLockFile>

#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

using platform::StatisticsFile;

namespace {

// A new folder inside the run's private home.
QString freshFolder(const QString& name) {
  // The counter makes each call's folder a different one (stats-1, stats-2), so tests that pass
  // the same name do not see each other's files.
  static int count = 0;
  const QString path = QDir(testsupport::testHome()).filePath(name + QStringLiteral("-%1").arg(++count));
  QDir().mkpath(path);
  return path;
}

// Creates or replaces the file. It succeeds only if the whole array was accepted, and closing on
// return flushes it before the code under test reads the file.
bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The keys come from the class's own constants, so the prepared files and the checks use the same
// spelling as the writer.
const QString kOriginal = QString::fromLatin1(StatisticsFile::originalTotalKey);
const QString kCompressed = QString::fromLatin1(StatisticsFile::compressedTotalKey);

// A file that cannot be opened gives the same empty array as an empty file, which is why the
// update test first checks that exactly one file was set aside.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One row of the update table: the file before the update, and what a single add(100, 40) must
// leave. An absent value and an empty array are different cases: no file at all, and a file of
// zero bytes that must be set aside.
struct ExistingCase {
  const char* name;
  std::optional<QByteArray> existing;  // raw bytes of the file before the update; none: no file
  qint64 expectedOriginal;             // after adding 100 / 40
  qint64 expectedCompressed;
  QVariantMap keptEntries;  // other entries that must survive
  bool setAside;            // the old file is renamed aside with its bytes
};

// Found by GoogleTest through the argument's namespace, so a failing case is printed by its name
// and not as a dump of the struct's bytes.
void PrintTo(const ExistingCase& c, std::ostream* os) {
  *os << c.name;
}

// The result of toXml is not looked at and a refused value would give empty bytes, so pass just
// values that a property list can hold.
QByteArray plist(const QVariant& value) {
  QByteArray xml;
  platform::PropertyList::toXml(value, &xml);
  return xml;
}

class StatisticsFileUpdate : public ::testing::TestWithParam<ExistingCase> {};

TEST_P(StatisticsFileUpdate, AddsToWhatIsThere) {
  const ExistingCase& c = GetParam();
  const QString folder = freshFolder(QStringLiteral("stats"));
  const QString path = folder + QStringLiteral("/clt.plist");
  // Without prepared bytes nothing is created, so add() finds the folder but no file.
  if (c.existing) {
    ASSERT_TRUE(writeBytes(path, *c.existing));
  }

  QStringList log;
  // The callback writes into log by reference, so log has to be declared first and outlive the
  // object.
  StatisticsFile file(path, [&log](const QString& line) { log << line; });
  const platform::Result<> result = file.add(100, 40);
  EXPECT_TRUE(result.ok) << result.error.toStdString();
  // Setting an old file aside does not count as an error. It is reported through the log callback,
  // which the end of the test checks.
  EXPECT_TRUE(result.error.isEmpty());

  const platform::Result<QVariant> read = platform::PropertyList::readFile(path);
  ASSERT_TRUE(read.ok) << read.error.toStdString();
  const QVariantMap totals = read.value.toMap();
  // toLongLong() would also convert text or a real, so the stored type is checked on its own.
  EXPECT_EQ(totals.value(kOriginal).typeId(), QMetaType::LongLong);
  EXPECT_EQ(totals.value(kOriginal).toLongLong(), c.expectedOriginal);
  EXPECT_EQ(totals.value(kCompressed).toLongLong(), c.expectedCompressed);
  for (auto it = c.keptEntries.cbegin(); it != c.keptEntries.cend(); ++it)
    EXPECT_EQ(totals.value(it.key()), it.value()) << it.key().toStdString();
  // The two totals and the kept entries must be all there is. For OtherEntriesKept that makes 2 +
  // 2 = 4.
  EXPECT_EQ(totals.size(), 2 + c.keptEntries.size());

  // The end of the name is chosen by the code under test, so the file is searched by pattern.
  const QStringList aside = QDir(folder).entryList({QStringLiteral("clt.plist.corrupt-*")});
  if (c.setAside) {
    // Must stop the test on failure, since first() on an empty list is not allowed.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(folder + QLatin1Char('/') + aside.first()), *c.existing);
    EXPECT_EQ(log.size(), 1);
  } else {
    EXPECT_TRUE(aside.isEmpty());
    EXPECT_TRUE(log.isEmpty());
  }
  // Checked while the StatisticsFile still exists: add() itself has to give the lock back, not the
  // destructor.
  EXPECT_FALSE(QFile::exists(path + QStringLiteral(".lock")));
}

// Plain sums: 5000 + 100 = 5100 and 3000 + 40 = 3040. Text "12" and the real 2.5 count as zero,
// giving 100 and 40 instead of 112 and 42. A total 10 below the qint64 maximum stays at the
// maximum, where adding 100 would overflow. The garbage bytes carry an explicit length because
// they begin with a zero byte.
INSTANTIATE_TEST_SUITE_P(
    Table, StatisticsFileUpdate,
    ::testing::Values(
        ExistingCase{"NoFile", std::nullopt, 100, 40, {}, false},
        ExistingCase{"BothTotals",
                     plist(QVariantMap{{kOriginal, qint64(5000)}, {kCompressed, qint64(3000)}}),
                     5100,
                     3040,
                     {},
                     false},
        ExistingCase{"OtherEntriesKept",
                     plist(QVariantMap{{kOriginal, qint64(1)},
                                       {kCompressed, qint64(1)},
                                       {QStringLiteral("Note"), QStringLiteral("x")},
                                       {QStringLiteral("Count"), qint64(-7)}}),
                     101,
                     41,
                     {{QStringLiteral("Note"), QStringLiteral("x")}, {QStringLiteral("Count"), qint64(-7)}},
                     false},
        ExistingCase{
            "MissingTotalStartsAtZero", plist(QVariantMap{{kOriginal, qint64(900)}}), 1000, 40, {}, false},
        ExistingCase{"NonIntegerTotalCountsAsZero",
                     plist(QVariantMap{{kOriginal, QStringLiteral("12")}, {kCompressed, 2.5}}),
                     100,
                     40,
                     {},
                     false},
        ExistingCase{"SumsSaturate",
                     plist(QVariantMap{{kOriginal, std::numeric_limits<qint64>::max() - 10},
                                       {kCompressed, qint64(0)}}),
                     std::numeric_limits<qint64>::max(),
                     40,
                     {},
                     false},
        ExistingCase{"GarbageIsSetAside", QByteArray("\x00\x01 not a plist", 15), 100, 40, {}, true},
        ExistingCase{
            "TruncatedXmlIsSetAside", plist(QVariantMap{{kOriginal, qint64(5)}}).left(60), 100, 40, {}, true},
        ExistingCase{"ArrayTopLevelIsSetAside", plist(QVariantList{qint64(1), qint64(2)}), 100, 40, {}, true},
        ExistingCase{"EmptyFileIsSetAside", QByteArray(), 100, 40, {}, true}),
    testsupport::CaseName());

// A failed result with an empty error means that nothing was recorded and there is nothing to tell
// the user. A held lock, by contrast, has to give a message.
TEST(StatisticsFile, MissingFolderRecordsNothingSilently) {
  // freshFolder makes the outer folder; the part named absent does not exist.
  const QString path = freshFolder(QStringLiteral("stats")) + QStringLiteral("/absent/clt.plist");
  const platform::Result<> result = StatisticsFile(path).add(10, 5);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.error.isEmpty());
  EXPECT_FALSE(QFile::exists(path));
}

TEST(StatisticsFile, HeldLockLeavesTheFileAsItWasAndSaysSo) {
  const QString path = freshFolder(QStringLiteral("stats")) + QStringLiteral("/clt.plist");
  const QByteArray before = plist(QVariantMap{{kOriginal, qint64(7)}, {kCompressed, qint64(3)}});
  ASSERT_TRUE(writeBytes(path, before));
  // Takes the lock under the name that the writer itself uses, the path with ".lock" added. Under
  // another name the two would not exclude each other.
  QLockFile other(path + QStringLiteral(".lock"));
  ASSERT_TRUE(other.tryLock(0));

  // The holder is another thread of a live process: not stale, so the writer must wait and give up.
  std::optional<platform::Result<>> result;
  std::thread writer([&] {
    StatisticsFile file(path);
    // In milliseconds. Short, because the lock is held for the whole test and the wait has to run
    // out.
    file.setLockTimeout(200);
    result = file.add(10, 5);
  });
  // After the join, result can be read without a data race, and the thread no longer uses the
  // locals that it captured by reference.
  writer.join();
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->ok);
  EXPECT_FALSE(result->error.isEmpty());
  // Compares bytes, not totals, so even a rewrite with equal values would show.
  EXPECT_EQ(readAll(path), before);
}

TEST(StatisticsFile, AFullDiskIsSaidSoNotTakenForAHeldLock) {
  // A small file system of its own, 64 KiB, can be filled without touching the real disk. Where it
  // cannot be mounted the test is skipped.
  testsupport::SmallTmpfs disk(freshFolder(QStringLiteral("stats")), 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason().toStdString();
  const QString path = disk.path() + QStringLiteral("/clt.plist");
  const QByteArray before = plist(QVariantMap{{kOriginal, qint64(7)}, {kCompressed, qint64(3)}});
  ASSERT_TRUE(writeBytes(path, before));
  // Must come after the statistics file is written. From here on the update finds no free space.
  ASSERT_TRUE(disk.fillLeaving(0));
  const platform::Result<> result = StatisticsFile(path).add(10, 5);
  EXPECT_FALSE(result.ok);
  // The message has to carry the system's text for a full disk, so that the user is not told to
  // wait for another writer.
  EXPECT_TRUE(result.error.contains(QLatin1String("No space left on device"))) << result.error.toStdString();
  EXPECT_EQ(readAll(path), before);
}

TEST(StatisticsFile, ConcurrentWritersLoseNoSum) {
  const QString path = freshFolder(QStringLiteral("stats")) + QStringLiteral("/clt.plist");
  constexpr int kWriters = 4;
  constexpr int kAdds = 25;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    // Capturing path by reference is fine because the threads are joined before the function
    // returns.
    writers.emplace_back([&path] {
      for (int i = 0; i < kAdds; ++i) {
        // A new object for each addition, so no total can be carried over in memory: every sum has
        // to start from what the file holds under the lock.
        StatisticsFile file(path);
        // The writers wait for each other as long as it takes: a busy machine must not turn the
        // count of lost sums into a count of timeouts.
        file.setLockTimeout(-1);
        // Inside the lambda a failing ASSERT returns from the lambda, so it ends this writer's
        // loop and leaves the other threads running.
        ASSERT_TRUE(file.add(3, 1).ok);
      }
    });
  }
  // Comes before the totals are read, and before the vector is destroyed: destroying a thread that
  // is still joinable ends the process.
  for (std::thread& writer : writers) writer.join();
  const QVariantMap totals = platform::PropertyList::readFile(path).value.toMap();
  // Four writers with 25 additions each make 100 updates, so the totals must be 300 and 100. One
  // lost update would show as 297 and 99.
  EXPECT_EQ(totals.value(kOriginal).toLongLong(), 3 * kWriters * kAdds);
  EXPECT_EQ(totals.value(kCompressed).toLongLong(), kWriters * kAdds);
}

// One row of the reading table: the file's bytes or none, the totals to be read, and how the
// content must be classed.
struct ReadCase {
  const char* name;
  std::optional<QByteArray> existing;
  qint64 original;
  qint64 compressed;
  StatisticsFile::Content::Kind kind;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

using Kind = StatisticsFile::Content::Kind;

class StatisticsFileRead : public ::testing::TestWithParam<ReadCase> {};

// Calls read() and readContent() on separate objects, so neither can rely on what the other has
// loaded.
TEST_P(StatisticsFileRead, CountsWhatCannotBeUsedAsZero) {
  const ReadCase& c = GetParam();
  const QString path = freshFolder(QStringLiteral("stats")) + QStringLiteral("/aa.plist");
  if (c.existing) {
    ASSERT_TRUE(writeBytes(path, *c.existing));
  }
  const platform::StatisticsTotals totals = StatisticsFile(path).read();
  EXPECT_EQ(totals.originalSize, c.original);
  EXPECT_EQ(totals.compressedSize, c.compressed);
  // The statistics window tells a file it cannot use apart from one that is not there.
  EXPECT_EQ(StatisticsFile(path).readContent().kind, c.kind);
  // Reading changes nothing: an unusable file stays where it is.
  EXPECT_EQ(QFile::exists(path), c.existing.has_value());
}

// A total of the wrong type spoils just itself: text "12" reads as 0 while the 4 beside it is
// still counted. An array at the top level is a valid property list but not a dictionary, so it is
// classed with garbage.
INSTANTIATE_TEST_SUITE_P(
    Table, StatisticsFileRead,
    ::testing::Values(
        ReadCase{"NoFile", std::nullopt, 0, 0, Kind::noFile},
        ReadCase{"BothTotals", plist(QVariantMap{{kOriginal, qint64(5000)}, {kCompressed, qint64(3000)}}),
                 5000, 3000, Kind::dictionary},
        ReadCase{"NonIntegerTotal",
                 plist(QVariantMap{{kOriginal, QStringLiteral("12")}, {kCompressed, qint64(4)}}), 0, 4,
                 Kind::dictionary},
        ReadCase{"Garbage", QByteArray("\x00\x01 not a plist", 15), 0, 0, Kind::unusable},
        ReadCase{"ArrayTopLevel", plist(QVariantList{qint64(1), qint64(2)}), 0, 0, Kind::unusable}),
    testsupport::CaseName());

TEST(StatisticsFile, StoresLiveInThePreferencesFolder) {
  const QString folder = platform::AppPaths::preferencesDir();
  EXPECT_EQ(StatisticsFile::pathOf(StatisticsFile::Store::CommandLineTool),
            folder + QStringLiteral("/clt.plist"));
  EXPECT_EQ(StatisticsFile::pathOf(StatisticsFile::Store::WorkflowAction),
            folder + QStringLiteral("/aa.plist"));
  EXPECT_EQ(StatisticsFile::pathOf(StatisticsFile::Store::GroupSuite),
            platform::AppPaths::groupDefaultsFile());
}

TEST(StatisticsFile, MakesTheMissingFolderWhenAsked) {
  const QString path = freshFolder(QStringLiteral("stats")) + QStringLiteral("/absent/aa.plist");
  // The same kind of path as in MissingFolderRecordsNothingSilently, but with Make the folder is
  // created and the sizes are recorded. The empty second argument passes no log callback.
  ASSERT_TRUE(StatisticsFile(path, {}, StatisticsFile::MissingFolder::Make).add(10, 5).ok);
  const platform::StatisticsTotals totals = StatisticsFile(path).read();
  EXPECT_EQ(totals.originalSize, 10);
  EXPECT_EQ(totals.compressedSize, 5);
}

TEST(StatisticsFile, GroupSuiteKeepsTheApplicationsOtherKeys) {
  // The group file has a fixed path shared by the whole run, so totals from earlier tests are
  // cleared first; the sums below assume a start from zero.
  QDir(platform::AppPaths::preferencesDir()).removeRecursively();
  platform::UserDefaults suite(StatisticsFile::pathOf(StatisticsFile::Store::GroupSuite));
  // Written before the statistics, so the updates meet a file that already holds an entry which is
  // not theirs.
  ASSERT_TRUE(suite.setValue(QStringLiteral("SharedSetting"), QStringLiteral("kept")));
  StatisticsFile statistics(StatisticsFile::Store::GroupSuite);
  ASSERT_TRUE(statistics.add(300, 100).ok);
  ASSERT_TRUE(statistics.add(30, 10).ok);
  EXPECT_EQ(statistics.read().originalSize, 330);
  // The suite loaded its values before the totals were added by the other object, so it has to
  // read the file again to see them.
  suite.reload();
  EXPECT_EQ(suite.stringValue(QStringLiteral("SharedSetting")), QStringLiteral("kept"));
  // 100 + 10 from the two additions, read through UserDefaults to show that both classes
  // understand the same file.
  EXPECT_EQ(suite.integerValue(QLatin1String(StatisticsFile::compressedTotalKey)), 110);
}

}  // namespace

TEST(StatisticsFile, ReportedSizesLoseTheirFractionAndStayInRange) {
  struct Case {
    double size;
    qint64 expected;
  };
  // Fractions are cut, not rounded: 1234.9 gives 1234. Negative sizes and NaN give 0. 1e30 is
  // beyond the qint64 maximum of about 9.2e18 and gives that maximum; a plain cast of such a value
  // is undefined in C++.
  for (const Case& c : {Case{1234.9, 1234}, Case{1000.2, 1000}, Case{0.9, 0}, Case{-5, 0},
                        Case{std::nan(""), 0}, Case{1e30, std::numeric_limits<qint64>::max()}})
    EXPECT_EQ(StatisticsFile::byteCount(c.size), c.expected) << c.size;
}
