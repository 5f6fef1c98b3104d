// Runs of a profile on several files: one end per run, however and wherever the inputs report.
#include "RecordingFixture.h"

#include <engine/ProfileRun.h>

#include <TestEnvironment.h>

#include <QCoreApplication>
#include <QMutex>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using engine::EngineError;
using engine::InputOutcome;
using engine::ProfileRun;
using engine::ProfileRunSummary;

namespace enginetest {
namespace {

const engine::ProfileDictionary kProfile{{QStringLiteral("imageQuality"), 0.6},
                                         {QStringLiteral("imageResolution"), 150}};

// What a run handed back: every progress call and every end (there must be one).
struct Observed {
  QMutex mutex;
  QList<double> fractions;
  QList<ProfileRunSummary> ends;

  int endCount() {
    QMutexLocker lock(&mutex);
    return static_cast<int>(ends.size());
  }
};

std::shared_ptr<Observed> startRun(const ProfileRun::Files& files, ProfileRun::BatchCompress compressor) {
  auto observed = std::make_shared<Observed>();
  ProfileRun::start(
      files, {.profile = kProfile},
      [observed](double fraction, double, double) {
        QMutexLocker lock(&observed->mutex);
        observed->fractions.append(fraction);
      },
      [observed](const ProfileRunSummary& summary) {
        QMutexLocker lock(&observed->mutex);
        observed->ends.append(summary);
      },
      std::move(compressor));
  return observed;
}

// A fake engine whose inputs report from threads of their own, in no particular order: inputs
// whose name contains "bad" fail, "big" ones are not smaller, the others are written to "<in>.out".
// The engine's rule is kept: no completion without an error once any input failed, but each
// single-input batch here has one input, so its one completion is always sent.
class ThreadedFakeEngine {
 public:
  ProfileRun::BatchCompress compressor() {
    return [this](const QStringList& inputs, const QString&, const QStringList&,
                  const engine::ProfileDictionary&, engine::ExistingDestination, engine::ReplacedFile,
                  engine::Execution, engine::Verbosity, engine::PDFCompressor::Progress progress,
                  engine::PDFCompressor::BatchCompletion completion) {
      const QString input = inputs.value(0);
      m_threads.emplace_back([input, progress, completion] {
        if (input.contains(QLatin1String("bad"))) {
          completion({}, EngineError{QString(), 401, QStringLiteral("cannot open ") + input});
          return;
        }
        const bool smaller = !input.contains(QLatin1String("big"));
        progress(1.0, 1000, smaller ? 500 : 1500);
        completion(smaller ? QStringList{input + QStringLiteral(".out")} : QStringList(), std::nullopt);
      });
    };
  }
  void join() {
    for (std::thread& thread : m_threads) thread.join();
    m_threads.clear();
  }

 private:
  std::vector<std::thread> m_threads;
};

TEST(ProfileRunTest, EndsOnceWithEveryInputsOutcomeWhenSeveralFailOnOtherThreads) {
  // Many rounds, so that the reports of the failing and the written inputs interleave every way.
  for (int round = 0; round < 50; ++round) {
    ThreadedFakeEngine fake;
    const QStringList inputs{QStringLiteral("a.pdf"), QStringLiteral("bad1.pdf"), QStringLiteral("big.pdf"),
                             QStringLiteral("bad2.pdf"), QStringLiteral("b.pdf")};
    const std::shared_ptr<Observed> observed = startRun({.inputPaths = inputs}, fake.compressor());
    fake.join();
    ASSERT_EQ(observed->endCount(), 1) << "round " << round;
    const ProfileRunSummary& summary = observed->ends.first();
    ASSERT_EQ(summary.outcomes.size(), 5);
    EXPECT_EQ(summary.writtenPaths(),
              (QStringList{QStringLiteral("a.pdf.out"), QStringLiteral("b.pdf.out")}));
    EXPECT_EQ(summary.outcomes.at(2).result, InputOutcome::Result::NotSmaller);
    ASSERT_EQ(summary.failures().size(), 2);
    EXPECT_EQ(summary.failures().at(0).inputPath, QStringLiteral("bad1.pdf"));
    EXPECT_EQ(summary.failures().at(1).error->description, QStringLiteral("cannot open bad2.pdf"));
    EXPECT_EQ(observed->fractions.size(), 3) << "every reported pair, the not-smaller one too";
    for (double fraction : observed->fractions) EXPECT_GT(fraction, 0.0);
  }
}

TEST(ProfileRunTest, ExtraReportsOfAnInputAreIgnored) {
  // A completion after a failure of the same input (as the engine sends when a later step of an
  // input fails after its progress) must neither end the run early nor end it twice.
  int ends = 0;
  ProfileRun::start(
      {.inputPaths = {QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}}, {.profile = kProfile}, {},
      [&](const ProfileRunSummary& summary) {
        ++ends;
        EXPECT_EQ(summary.failures().size(), 1);
      },
      [](const QStringList& inputs, const QString&, const QStringList&, const engine::ProfileDictionary&,
         engine::ExistingDestination, engine::ReplacedFile, engine::Execution, engine::Verbosity,
         engine::PDFCompressor::Progress, engine::PDFCompressor::BatchCompletion completion) {
        if (inputs.first() == QLatin1String("a.pdf")) {
          completion({}, EngineError{QString(), 401, QStringLiteral("first")});
          completion({}, EngineError{QString(), 401, QStringLiteral("second")});
          completion({}, std::nullopt);
        } else {
          completion({QStringLiteral("b.out")}, std::nullopt);
        }
      });
  EXPECT_EQ(ends, 1);
}

TEST(ProfileRunTest, EmptyListAndShortOutputListEndAtOnce) {
  int calls = 0;
  const auto countingEngine =
      [&calls](const QStringList&, const QString&, const QStringList&, const engine::ProfileDictionary&,
               engine::ExistingDestination, engine::ReplacedFile, engine::Execution, engine::Verbosity,
               engine::PDFCompressor::Progress, engine::PDFCompressor::BatchCompletion) { ++calls; };
  const std::shared_ptr<Observed> empty = startRun({}, countingEngine);
  ASSERT_EQ(empty->endCount(), 1);
  EXPECT_TRUE(empty->ends.first().outcomes.isEmpty());

  const std::shared_ptr<Observed> shortList =
      startRun({.inputPaths = {QStringLiteral("a.pdf"), QStringLiteral("b.pdf")},
                .outputPaths = {QStringLiteral("x.pdf")}},
               countingEngine);
  ASSERT_EQ(shortList->endCount(), 1);
  EXPECT_EQ(shortList->ends.first().failures().size(), 2);
  EXPECT_EQ(calls, 0) << "nothing is compressed to a destination nobody named";
}

using ProfileRunEngineTest = RecordingFixture;

TEST_F(ProfileRunEngineTest, AsynchronousRunOnTheEngineEndsAfterFailuresToo) {
  // With one batch for all, the engine would send no completion after the failed open, so a
  // caller waiting for "the end" would wait for ever.
  const QString good = makeInput("in/good.pdf");
  const QString locked = makeInput("in/locked.pdf");
  const QString missing = path("in/missing.pdf");
  const QString other = makeInput("in/other.pdf");
  PdfOptimizeRecordingFailOpen("locked", "encrypted");
  QDir().mkpath(path("out"));
  const std::shared_ptr<Observed> observed = startRun(
      {.inputPaths = {good, locked, missing, other}, .outputFolder = path("out")}, batchCompressor());
  ASSERT_TRUE(testsupport::processEventsUntil([&] { return observed->endCount() > 0; }));
  m_compressor->compressionQueue()->waitForDone();
  QCoreApplication::processEvents();
  ASSERT_EQ(observed->endCount(), 1);
  const ProfileRunSummary& summary = observed->ends.first();
  EXPECT_EQ(summary.writtenPaths(), (QStringList{QDir(path("out")).filePath(QStringLiteral("good.pdf")),
                                                 QDir(path("out")).filePath(QStringLiteral("other.pdf"))}));
  ASSERT_EQ(summary.failures().size(), 2);
  EXPECT_EQ(summary.failures().at(0).inputPath, locked);
  EXPECT_EQ(summary.failures().at(0).error->description, QStringLiteral("encrypted"));
  EXPECT_EQ(summary.failures().at(1).inputPath, missing) << "a missing input stops no other input";
}

}  // namespace
}  // namespace enginetest
