// What a pdvx run adds to its statistics file: the sizes of the results it actually wrote.
#include "TestFiles.h"

#include <platform/StatisticsFile.h>

#include <PdfOptimizeRecording.h>
#include <platform/PropertyList.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using pdvx::ExitStatus;
using platform::StatisticsFile;
using namespace pdvxtest;

namespace {

// Runs pdvx on two small text PDFs and compares the totals in its statistics file with the sizes
// of the files on disk. SetUp builds the inputs and an empty preferences folder, a test then calls
// run, which hands m_stats to runCommand, and statistics reads the file back. The expected sums
// come from size, asked after the run. A test may point m_stats elsewhere or write that file
// first, but has to do so before it calls run.
class CommandStatistics : public ::testing::Test {
 protected:
  void SetUp() override {
    // One test sets the output ratio to 1.0 through these free functions, so every test starts
    // with a reset.
    PdfOptimizeRecordingReset();
    m_root = freshFolder(QStringLiteral("statistics"));
    m_stats = m_root + QStringLiteral("/prefs/clt.plist");
    QDir().mkpath(m_root + QStringLiteral("/prefs"));
    ASSERT_TRUE(writeTextPdf(path("a.pdf"), 1));
    ASSERT_TRUE(writeTextPdf(path("b.pdf"), 3));
  }
  QString path(const QString& name) const { return m_root + QLatin1Char('/') + name; }
  qint64 size(const QString& name) const { return QFileInfo(path(name)).size(); }
  CapturedRun run(const QStringList& arguments) { return runCommand(arguments, m_root, m_stats); }
  // Reads the file anew at each call; a missing entry later turns into 0 through toLongLong.
  QVariantMap statistics() const { return platform::PropertyList::readFile(m_stats).value.toMap(); }

  QString m_root;
  QString m_stats;
};

TEST_F(CommandStatistics, FirstResultsCreateTheFileWithBothSums) {
  const CapturedRun result = run({"a.pdf", "b.pdf"});
  ASSERT_EQ(result.status, ExitStatus::Success) << result.outText().toStdString();
  const QVariantMap totals = statistics();
  EXPECT_EQ(totals.size(), 2);
  EXPECT_EQ(totals.value(StatisticsFile::originalTotalKey).toLongLong(), size("a.pdf") + size("b.pdf"));
  EXPECT_EQ(totals.value(StatisticsFile::compressedTotalKey).toLongLong(), size("a 2.pdf") + size("b 2.pdf"));
}

TEST_F(CommandStatistics, ResultsNotSmallerAddNothing) {
  // At 1.0 the result is as large as its input, so nothing is saved and not even a file with zero
  // sums may appear.
  PdfOptimizeRecordingSetOutputRatio(1.0);
  EXPECT_EQ(run({"a.pdf", "b.pdf"}).status, ExitStatus::Success);
  EXPECT_FALSE(QFileInfo::exists(m_stats));
}

TEST_F(CommandStatistics, AResultThatCouldNotBePutInPlaceAddsNothing) {
  // The first output's folder does not exist: that result is compressed but never written.
  const CapturedRun result = run({"a.pdf", "b.pdf", "--output", "missing/o1.pdf", "o2.pdf"});
  EXPECT_EQ(result.status, ExitStatus::CompressionFailed);
  ASSERT_TRUE(QFileInfo::exists(path("o2.pdf")));
  EXPECT_FALSE(QFileInfo::exists(path("missing/o1.pdf")));
  const QVariantMap totals = statistics();
  // Had a.pdf been counted when it was compressed, this sum would be the sizes of a.pdf and b.pdf
  // together.
  EXPECT_EQ(totals.value(StatisticsFile::originalTotalKey).toLongLong(), size("b.pdf"));
  EXPECT_EQ(totals.value(StatisticsFile::compressedTotalKey).toLongLong(), size("o2.pdf"));
}

TEST_F(CommandStatistics, AddsToExistingTotalsAndKeepsOtherEntries) {
  // Only one of the two keys is present: with an a.pdf of 700 bytes the original sum goes from
  // 1000 to 1700, while the compressed sum starts from 0.
  ASSERT_TRUE(writePropertyList(m_stats, QVariantMap{{StatisticsFile::originalTotalKey, qint64(1000)},
                                                     {QStringLiteral("Other"), QStringLiteral("kept")}}));
  ASSERT_EQ(run({"a.pdf"}).status, ExitStatus::Success);
  const QVariantMap totals = statistics();
  EXPECT_EQ(totals.value(StatisticsFile::originalTotalKey).toLongLong(), 1000 + size("a.pdf"));
  EXPECT_EQ(totals.value(StatisticsFile::compressedTotalKey).toLongLong(), size("a 2.pdf"));
  EXPECT_EQ(totals.value(QStringLiteral("Other")).toString(), QStringLiteral("kept"));
}

TEST_F(CommandStatistics, AnUnparsableFileIsSetAsideNotOverwritten) {
  const QByteArray garbage = "this is not a property list";
  ASSERT_TRUE(writeBytes(m_stats, garbage));
  const CapturedRun result = run({"a.pdf"});
  ASSERT_EQ(result.status, ExitStatus::Success);
  const QStringList aside =
      QDir(m_root + QStringLiteral("/prefs")).entryList({QStringLiteral("clt.plist.corrupt-*")});
  ASSERT_EQ(aside.size(), 1);
  QFile kept(m_root + QStringLiteral("/prefs/") + aside.first());
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), garbage);
  // The unreadable contents count as no totals, so the sums start again from this run.
  EXPECT_EQ(statistics().value(StatisticsFile::originalTotalKey).toLongLong(), size("a.pdf"));
  EXPECT_EQ(result.log.filter(QStringLiteral("clt.plist.corrupt-")).size(), 1);
}

TEST_F(CommandStatistics, WithoutThePreferencesFolderNothingIsRecordedOrPrinted) {
  // run reads m_stats when it is called, so the new path takes effect although SetUp has chosen
  // another.
  m_stats = m_root + QStringLiteral("/no-such-folder/clt.plist");
  const CapturedRun result = run({"a.pdf"});
  EXPECT_EQ(result.status, ExitStatus::Success);
  EXPECT_TRUE(result.out.isEmpty()) << result.outText().toStdString();
  EXPECT_FALSE(QFileInfo::exists(m_root + QStringLiteral("/no-such-folder")));
}

}  // namespace
