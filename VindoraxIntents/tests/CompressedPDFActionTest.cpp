// The compressed-PDF action: its profile, one answer per request, results that never meet, and
// the shared statistics.
#include "IntentsTestSupport.h"

#include <intents/CreateCompressedPDFIntent.h>
#include <intents/CreateCompressedPDFIntentHandler.h>

#include <platform/StatisticsFile.h>

#include <PdfOptimizeRecording.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <thread>
#include <vector>

using namespace intents;
using platform::StatisticsFile;

namespace intentstest {
namespace {

// Drives the compression handler in process through an IntentEngine whose batchCompress step is
// either the test engine's own or a fake, and checks the IntentResponse that comes back.
// compressIntent builds the request, compress hands it to a new handler, and Answers collects what
// the completion receives. ThreadedEngine answers from threads of its own, so a test that uses it
// joins them before looking at the answers. Tests of the shared statistics read the totals before
// and after a request and compare the differences.
CreateCompressedPDFIntent compressIntent(const QStringList& paths, qint64 quality = 60,
                                         qint64 resolution = 150) {
  CreateCompressedPDFIntent intent;
  intent.files = filesAt(paths);
  intent.imageQuality = quality;
  intent.imageResolution = resolution;
  return intent;
}

// Starts one request and returns its answers.
Answers compress(const IntentEngine& engine, const CreateCompressedPDFIntent& intent) {
  Answers answers;
  // This reference to the handler is gone once compress returns, although a threaded engine may
  // answer later, so nothing here keeps the handler alive for a late answer.
  auto handler = std::make_shared<CreateCompressedPDFIntentHandler>(engine);
  handler->handleCreateCompressedPDF(intent, answers.completion());
  return answers;
}

// Reads the store again on each call, so a reading before and one after show what a request added.
platform::StatisticsTotals groupTotals() {
  return StatisticsFile(StatisticsFile::Store::GroupSuite).read();
}

// A fake engine that reports each input from a thread of its own: "bad" inputs fail, the others
// report the sizes in their name ("a-1000-400.pdf") and are written where asked.
struct ThreadedEngine {
  // Gains one thread per batch call. A std::thread destroyed while still joinable ends the
  // process, so join() has to run before the fake goes out of scope.
  std::vector<std::thread> threads;
  QMutex mutex;
  QList<engine::ProfileDictionary> profiles;

  // The returned function holds a pointer to this fake, so the fake must outlive every call made
  // through the engine that receives it.
  engine::ProfileRun::BatchCompress compressor() {
    return [this](const QStringList& inputs, const QString&, const QStringList& outputs,
                  const engine::ProfileDictionary& profile, engine::ExistingDestination, engine::ReplacedFile,
                  engine::Execution, engine::Verbosity, engine::PDFCompressor::Progress progress,
                  engine::PDFCompressor::BatchCompletion completion) {
      {
        QMutexLocker lock(&mutex);
        profiles.append(profile);
      }
      // One input and one output are used per call. value(0) gives an empty string for an empty
      // list, where at(0) would assert.
      const QString input = inputs.value(0);
      const QString output = outputs.value(0);
      // Captured by value, because the batch call can return while the thread still needs them.
      threads.emplace_back([input, output, progress, completion] {
        // The whole path is searched, so a folder with "bad" in its name would fail its files too.
        // A failing input reports no sizes, as this comes before progress().
        if (input.contains(QLatin1String("bad")))
          return completion({}, engine::EngineError{QString(), 401, QStringLiteral("broken ") + input});
        // "a-1000-400.pdf" splits into a, 1000 and 400, so in is 1000 and out is 400. A name
        // without numbers gives 0 for both and takes the branch for results that are not smaller.
        const QStringList parts = QFileInfo(input).completeBaseName().split(QLatin1Char('-'));
        const double in = parts.value(1).toDouble();
        const double out = parts.value(2).toDouble();
        progress(1.0, in, out);
        // The sizes are already reported here; the completion then carries neither an output nor
        // an error, which stands for a file that gained nothing.
        if (out >= in) return completion({}, std::nullopt);
        // The copy has the input's real length, not the size in its name. QFile::copy creates no
        // folders, so the folder of the output must exist by now.
        QFile::copy(input, output);
        completion({output}, std::nullopt);
      });
    };
  }
  void join() {
    // Each completion runs on one of these threads, so after the joins the fake has delivered all
    // its answers and the tests can count them without waiting.
    for (std::thread& thread : threads) thread.join();
  }
};

class CompressedPDFAction : public IntentsTest {};

TEST_F(CompressedPDFAction, ProfileHoldsTheSettingsAsTheEngineReadsThem) {
  struct Case {
    qint64 quality;
    double expected;
  };
  // The percentage is expected as a fraction: 60 becomes 0.6 and 1 becomes 0.01.
  for (const Case& c : {Case{60, 0.6}, Case{100, 1.0}, Case{1, 0.01}}) {
    const engine::ProfileDictionary profile = CreateCompressedPDFIntentHandler::profileFor(c.quality, 150);
    EXPECT_DOUBLE_EQ(profile.value(QStringLiteral("imageQuality")).toDouble(), c.expected);
    EXPECT_EQ(profile.value(QStringLiteral("imageResolution")).toLongLong(), 150);
    EXPECT_EQ(profile.value(QStringLiteral("customProducer")).toString(),
              QStringLiteral("PDF Vindorax 4 Shortcuts Action"));
    // Makes an additional key fail the test even when the three values above are right.
    EXPECT_EQ(profile.size(), 3);
  }
}

TEST_F(CompressedPDFAction, OneAnswerWithWhatWasMadeWhenSeveralInputsFailAtOnce) {
  // The order in which the threads finish varies, so repeated rounds give different orders a
  // chance to occur.
  for (int round = 0; round < 30; ++round) {
    ThreadedEngine fake;
    IntentEngine engine = testEngine();
    engine.batchCompress = fake.compressor();
    // Of the five inputs, a and c leave results, bad1 and bad2 fail, and b grows from 500 to 600
    // and so belongs to neither list.
    const QStringList inputs{makeInput("in/a-1000-400.pdf"), makeInput("in/bad1.pdf"),
                             makeInput("in/b-500-600.pdf"), makeInput("in/bad2.pdf"),
                             makeInput("in/c-800-100.pdf")};
    Answers answers = compress(engine, compressIntent(inputs));
    fake.join();
    ASSERT_EQ(answers.count(), 1) << "round " << round;
    const IntentResponse response = answers.first();
    EXPECT_EQ(response.code(), IntentResponseCode::failure);
    ASSERT_TRUE(response.files());
    const QStringList results = pathsOf(*response.files());
    ASSERT_EQ(results.size(), 2) << "the written results are kept in the failure answer";
    // Results follow the order of the request, not the order in which threads finish; the failed
    // files below are held to the same rule.
    EXPECT_TRUE(results.at(0).endsWith(QLatin1String("/a-1000-400.pdf")));
    EXPECT_TRUE(results.at(1).endsWith(QLatin1String("/c-800-100.pdf")));
    for (const QString& result : results) EXPECT_TRUE(QFileInfo(result).isFile());
    ASSERT_EQ(response.failedFiles().size(), 2);
    EXPECT_EQ(response.failedFiles().at(0).path, inputs.at(1));
    EXPECT_EQ(response.failedFiles().at(1).error, QStringLiteral("broken ") + inputs.at(3));
  }
}

TEST_F(CompressedPDFAction, StatisticsGrowByEveryReportedPairAlsoWhenNotSmaller) {
  ThreadedEngine fake;
  IntentEngine engine = testEngine();
  engine.batchCompress = fake.compressor();
  // Only differences against this reading are compared, so it does not matter what the store
  // already holds.
  const platform::StatisticsTotals before = groupTotals();
  Answers answers = compress(
      engine, compressIntent({makeInput("in/a-1000000-400000.pdf"), makeInput("in/b-500000-600000.pdf")}));
  fake.join();
  ASSERT_EQ(answers.count(), 1);
  EXPECT_EQ(answers.first().code(), IntentResponseCode::success);
  ASSERT_EQ(answers.first().files()->size(), 1) << "the result that is not smaller is not returned";
  const platform::StatisticsTotals after = groupTotals();
  // 1000000 + 500000 went in and 400000 + 600000 came out. The second pair counts with its full
  // 600000, although its result is dropped.
  EXPECT_EQ(after.originalSize - before.originalSize, 1500000);
  EXPECT_EQ(after.compressedSize - before.compressedSize, 1000000);
  EXPECT_EQ(fake.profiles.first(), CreateCompressedPDFIntentHandler::profileFor(60, 150));
}

TEST_F(CompressedPDFAction, FractionsOfReportedSizesAreDropped) {
  IntentEngine engine = testEngine();
  engine.batchCompress =
      [](const QStringList&, const QString&, const QStringList&, const engine::ProfileDictionary&,
         engine::ExistingDestination, engine::ReplacedFile, engine::Execution, engine::Verbosity,
         engine::PDFCompressor::Progress progress, engine::PDFCompressor::BatchCompletion completion) {
        // This fake answers inside the call, so there is nothing to join. 1234.9 tells dropping
        // from rounding, which would give 1235.
        progress(1.0, 1234.9, 1000.2);
        completion({}, std::nullopt);
      };
  const platform::StatisticsTotals before = groupTotals();
  Answers answers = compress(engine, compressIntent({makeInput("in/a.pdf")}));
  ASSERT_EQ(answers.count(), 1);
  EXPECT_EQ(groupTotals().originalSize - before.originalSize, 1234);
  EXPECT_EQ(groupTotals().compressedSize - before.compressedSize, 1000);
}

TEST_F(CompressedPDFAction, InputsWithOneNameKeepTheirOwnResults) {
  const QString first = makeInput("one/report.pdf", 2000);
  const QString second = makeInput("two/report.pdf", 3000);
  Answers answers = compress(testEngine(), compressIntent({first, second}));
  ASSERT_TRUE(answers.wait());
  const IntentResponse response = answers.first();
  ASSERT_EQ(response.code(), IntentResponseCode::success);
  const QStringList results = pathsOf(*response.files());
  ASSERT_EQ(results.size(), 2);
  // Both results are called report.pdf, so they can differ only in their folder.
  EXPECT_NE(results.at(0), results.at(1));
  for (const QString& result : results) EXPECT_EQ(QFileInfo(result).fileName(), QStringLiteral("report.pdf"));
  // The stand-in writes half of its input: each result starts with its own input's path.
  QFile a(results.at(0)), b(results.at(1));
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_TRUE(a.readAll().startsWith(first.toUtf8()));
  EXPECT_TRUE(b.readAll().startsWith(second.toUtf8()));
  EXPECT_EQ(QFileInfo(results.at(0)).size(), 1000);
  EXPECT_TRUE(trashedFiles().isEmpty());
}

TEST_F(CompressedPDFAction, TwoRequestsAtOnceNeverShareAResult) {
  const QString input = makeInput("in/report.pdf", 2000);
  // Sized before the threads start and not resized later, so the references they capture stay
  // valid.
  std::vector<Answers> answers(2);
  std::vector<std::thread> callers;
  const IntentEngine engine = testEngine();
  for (Answers& a : answers)
    callers.emplace_back([&engine, &input, &a] {
      auto handler = std::make_shared<CreateCompressedPDFIntentHandler>(engine);
      handler->handleCreateCompressedPDF(compressIntent({input}), a.completion());
    });
  // Joining only ends the calls; the answers may still be on their way, so the event loop runs
  // until both are there.
  for (std::thread& caller : callers) caller.join();
  ASSERT_TRUE(testsupport::processEventsUntil([&] { return answers[0].count() && answers[1].count(); }));
  const QString one = answers[0].first().files()->value(0).path();
  const QString two = answers[1].first().files()->value(0).path();
  EXPECT_NE(one, two);
  EXPECT_NE(QFileInfo(one).absolutePath(), QFileInfo(two).absolutePath());
  EXPECT_TRUE(QFileInfo(one).isFile());
  EXPECT_TRUE(QFileInfo(two).isFile());
  // Both counts are above zero by now, so a sum of 2 means exactly one answer each.
  EXPECT_EQ(answers[0].count() + answers[1].count(), 2);
}

TEST_F(CompressedPDFAction, NothingToCompressIsAFailureAtOnce) {
  int engineCalls = 0;
  IntentEngine engine = testEngine();
  // Never calls its completion, so a request that reached it would also fail the answer count
  // below.
  engine.batchCompress = [&engineCalls](const QStringList&, const QString&, const QStringList&,
                                        const engine::ProfileDictionary&, engine::ExistingDestination,
                                        engine::ReplacedFile, engine::Execution, engine::Verbosity,
                                        engine::PDFCompressor::Progress,
                                        engine::PDFCompressor::BatchCompletion) { ++engineCalls; };
  CreateCompressedPDFIntent missingQuality = compressIntent({makeInput("in/a.pdf")});
  // The file is usable, which leaves the missing quality as the only reason to fail.
  missingQuality.imageQuality.reset();
  CreateCompressedPDFIntent noFile = compressIntent({});
  // This file has a name but no URL, so the list is not empty and yet holds nothing to compress.
  noFile.files = QList<IntentFile>{IntentFile::withoutURL(QStringLiteral("data.pdf"))};
  for (const CreateCompressedPDFIntent& intent : {missingQuality, compressIntent({}), noFile}) {
    Answers answers = compress(engine, intent);
    ASSERT_EQ(answers.count(), 1) << "answered before the call returns";
    EXPECT_EQ(answers.first().code(), IntentResponseCode::failure);
  }
  EXPECT_EQ(engineCalls, 0);
}

TEST_F(CompressedPDFAction, AResultsFolderThatCannotBeMadeFailsThatInputOnly) {
  IntentEngine engine = testEngine();
  // The temporary QFile closes at the end of this statement and leaves an empty file, under which
  // no folder can be created.
  ASSERT_TRUE(QFile(path("blocked")).open(QIODevice::WriteOnly));  // a file where the folder would be
  engine.resultsFolder = path("blocked");
  Answers answers = compress(engine, compressIntent({makeInput("in/a.pdf")}));
  ASSERT_EQ(answers.count(), 1);
  EXPECT_EQ(answers.first().code(), IntentResponseCode::failure);
  ASSERT_EQ(answers.first().failedFiles().size(), 1);
  EXPECT_FALSE(answers.first().failedFiles().first().error.isEmpty());
}

}  // namespace
}  // namespace intentstest
