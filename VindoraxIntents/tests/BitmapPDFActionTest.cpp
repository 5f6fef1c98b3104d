// The bitmap PDF action: the settings it passes on, results named like their inputs, checked
// writes, and nothing in the Trash.
#include "IntentsTestSupport.h"

#include <intents/CreateBitmapPDFIntent.h>
#include <intents/CreateBitmapPDFIntentHandler.h>

#include <platform/StatisticsFile.h>

#include <PdfOptimizeRecording.h>

#include <TestPdf.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace intents;

namespace intentstest {
namespace {

// Exercises the bitmap handler with intents built here and engines whose steps are partly
// replaced. The fixture's convert method runs one intent and returns its single answer, which the
// tests then check along with the files on disk. Most tests use a fake conversion that records its
// arguments and writes a file of known size; the last one runs the conversion of the test engine
// itself. Where compression matters, the recording library's output ratio is set first.
CreateBitmapPDFIntent bitmapIntent(const QList<IntentFile>& files, qint64 quality = 80,
                                   qint64 resolution = 150) {
  CreateBitmapPDFIntent intent;
  intent.files = files;
  intent.imageQuality = quality;
  intent.imageResolution = resolution;
  return intent;
}

// What the handler passed to one conversion. The fields are filled by position, resolution before
// quality, and both are whole numbers, so swapping them would go unnoticed by the compiler.
struct Conversion {
  QString input;
  int resolution;
  int quality;
};

// Gives the tests a fake engine and the list of conversions it was asked for. The engine's lambda
// holds the fixture's pointer, so the engine must not be used after the test object is gone.
class BitmapPDFAction : public IntentsTest {
 protected:
  // A conversion that writes size bytes, except for inputs whose name says otherwise.
  IntentEngine fakeEngine(int size = 4000) {
    IntentEngine engine = testEngine();
    // Only the conversion is replaced; the other steps stay those of testEngine() unless a test
    // changes them too. The input's path selects the outcome.
    engine.convertToBitmap = [this, size](const QString& input, int resolution, int quality,
                                          const QString& output) -> std::optional<QString> {
      m_conversions.append({input, resolution, quality});
      // A returned string is the conversion's error, and nullopt is its claim of success.
      if (input.contains(QLatin1String("broken"))) return QStringLiteral("not a PDF");
      if (input.contains(QLatin1String("silent"))) return std::nullopt;  // claims success, writes nothing
      writeInput(output, size);
      return std::nullopt;
    };
    return engine;
  }

  // The answers are read right after the call, which works only because the handler completes on
  // the calling thread. A count other than 1 would mean a missing or repeated completion.
  IntentResponse convert(const IntentEngine& engine, const CreateBitmapPDFIntent& intent) {
    Answers answers;
    CreateBitmapPDFIntentHandler(engine).handleCreateBitmapPDF(intent, answers.completion());
    EXPECT_EQ(answers.count(), 1) << "the answer comes before the call returns";
    return answers.first();
  }

  QList<Conversion> m_conversions;
};

// Follows one input through both steps: the conversion gets the settings as whole numbers, 150 and
// 80, and the compression profile gets the quality as a fraction, 80 / 100 = 0.8.
TEST_F(BitmapPDFAction, ResolutionGoesToTheConversionAndQualityToTheProfile) {
  QList<engine::ProfileDictionary> profiles;
  IntentEngine engine = fakeEngine();
  // Replaces the compression to capture its profile; the captured list is local, so the batch has
  // to run before the test ends.
  engine.batchCompress = [&profiles](const QStringList&, const QString&, const QStringList&,
                                     const engine::ProfileDictionary& profile, engine::ExistingDestination,
                                     engine::ReplacedFile, engine::Execution execution, engine::Verbosity,
                                     engine::PDFCompressor::Progress,
                                     engine::PDFCompressor::BatchCompletion done) {
    // Synchronous execution is what lets the handler answer before its call returns.
    EXPECT_EQ(execution, engine::Execution::Synchronous);
    profiles.append(profile);
    // Reports an empty batch without an error. The completion must be called, as the handler may
    // be waiting for it to go on.
    done({}, std::nullopt);
  };
  convert(engine, bitmapIntent(filesAt({makeInput("in/a.pdf")})));
  ASSERT_EQ(m_conversions.size(), 1);
  EXPECT_EQ(m_conversions.first().resolution, 150);
  EXPECT_EQ(m_conversions.first().quality, 80);
  ASSERT_EQ(profiles.size(), 1);
  EXPECT_DOUBLE_EQ(profiles.first().value(QStringLiteral("imageQuality")).toDouble(), 0.8);
  EXPECT_EQ(profiles.first().value(QStringLiteral("imageResolution")).toLongLong(), 150);
  EXPECT_EQ(profiles.first().value(QStringLiteral("customProducer")).toString(),
            QStringLiteral("PDF Vindorax 4"));
  // The ends of the quality range: 100 gives 1.0 and, below, 1 gives 0.01, so the lowest setting
  // does not become zero.
  EXPECT_DOUBLE_EQ(
      CreateBitmapPDFIntentHandler::profileFor(100, 72).value(QStringLiteral("imageQuality")).toDouble(),
      1.0);
  EXPECT_DOUBLE_EQ(
      CreateBitmapPDFIntentHandler::profileFor(1, 72).value(QStringLiteral("imageQuality")).toDouble(), 0.01);
}

// Uses two inputs with the same file name in different folders, where results written to one
// folder would collide.
TEST_F(BitmapPDFAction, ResultsKeepTheInputsNameAndNeverMeet) {
  const IntentFile report =
      IntentFile::fileWithFileURL(QUrl::fromLocalFile(makeInput("one/Report.pdf")),
                                  QStringLiteral("Report.pdf"), QStringLiteral("com.adobe.pdf"));
  const IntentFile sameName = fileAt(makeInput("two/Report.pdf"));
  const IntentResponse response = convert(fakeEngine(), bitmapIntent({report, sameName}));
  ASSERT_EQ(response.code(), IntentResponseCode::success);
  ASSERT_EQ(response.files()->size(), 2);
  const IntentFile first = response.files()->at(0);
  EXPECT_EQ(first.filename(), QStringLiteral("Report.pdf"));
  EXPECT_EQ(first.typeIdentifier(), QStringLiteral("com.adobe.pdf"));
  EXPECT_EQ(QFileInfo(first.path()).fileName(), QStringLiteral("Report.pdf"));
  // The result must lie directly inside two nested folders with uppercase UUID names, the
  // request's and the input's. Each name has 36 characters: 32 hexadecimal digits and four
  // hyphens.
  EXPECT_TRUE(QFileInfo(first.path())
                  .absolutePath()
                  .contains(QRegularExpression(QStringLiteral("/[0-9A-F-]{36}/[0-9A-F-]{36}$"))))
      << qPrintable(first.path());
  // Both results are called Report.pdf, so only their separate input folders make the paths
  // differ.
  EXPECT_NE(first.path(), response.files()->at(1).path());
}

// Three inputs cover a good write, a reported error and a conversion that claims success but
// leaves no file. The third must count as failed too, so the handler cannot rely on the returned
// error alone.
TEST_F(BitmapPDFAction, AWriteThatFailsIsAFailedInputNotAMissingResult) {
  const QString good = makeInput("in/good.pdf");
  const QString broken = makeInput("in/broken.pdf");
  const QString silent = makeInput("in/silent.pdf");
  const IntentResponse response = convert(fakeEngine(), bitmapIntent(filesAt({good, broken, silent})));
  EXPECT_EQ(response.code(), IntentResponseCode::failure);
  ASSERT_TRUE(response.files());
  ASSERT_EQ(response.files()->size(), 1);
  EXPECT_TRUE(QFileInfo(response.files()->first().path()).isFile());
  ASSERT_EQ(response.failedFiles().size(), 2);
  // The failed files are expected in the order of the inputs.
  EXPECT_EQ(response.failedFiles().at(0).path, broken);
  EXPECT_EQ(response.failedFiles().at(1).path, silent);
}

TEST_F(BitmapPDFAction, CompressionReplacesOrKeepsTheBitmapDocumentWithoutTheTrash) {
  // The engine's own batch over the recording library: a smaller result replaces the bitmap
  // document in its folder, a larger one leaves it; the user's Trash sees neither.
  const platform::StatisticsTotals before =
      platform::StatisticsFile(platform::StatisticsFile::Store::GroupSuite).read();
  // The fake document has 4000 bytes. At ratio 0.5 the compressed one has 2000 and takes its
  // place; at 2.0 it would have 8000, so the 4000 bytes stay.
  for (const double ratio : {0.5, 2.0}) {
    PdfOptimizeRecordingSetOutputRatio(ratio);
    const IntentResponse response = convert(fakeEngine(4000), bitmapIntent(filesAt({makeInput("in/a.pdf")})));
    ASSERT_EQ(response.code(), IntentResponseCode::success);
    EXPECT_EQ(QFileInfo(response.files()->first().path()).size(), ratio < 1 ? 2000 : 4000) << ratio;
    EXPECT_TRUE(trashedFiles().isEmpty()) << ratio;
  }
  const platform::StatisticsTotals after =
      platform::StatisticsFile(platform::StatisticsFile::Store::GroupSuite).read();
  // Totals are compared with those read before the loop, not with zero, so earlier entries in the
  // store do not matter.
  EXPECT_EQ(after.originalSize, before.originalSize) << "the bitmap action adds no statistics";
  EXPECT_EQ(after.compressedSize, before.compressedSize);
}

// A page that cannot be rendered must fail its whole document, not give a shorter one. The page is
// 14400 points wide, which is 14400 / 72 = 200 inches, or 120000 pixels at 600 dpi; the ordinary
// 72 point pages need only 600.
TEST_F(BitmapPDFAction, ADocumentMissingSomeOfItsPagesIsNoResult) {
  // The engine's conversion: the second page would need 120000 pixels a side at 600 dpi.
  PdfOptimizeRecordingSetOutputRatio(2.0);
  const QString whole = path("in/whole.pdf");
  const QString giant = path("in/giant.pdf");
  QDir().mkpath(path("in"));
  ASSERT_TRUE(enginetest::writeFixturePdf(whole, {{{72, 72}, 0, "1 0 0"}, {{72, 72}, 0, "0 0 1"}}));
  ASSERT_TRUE(enginetest::writeFixturePdf(giant, {{{72, 72}, 0, "1 0 0"}, {{14400, 14400}, 0, "0 1 0"}}));
  // testEngine() is used without the fake conversion, because the limit under test lies in the
  // real rendering.
  const IntentResponse response = convert(testEngine(), bitmapIntent(filesAt({whole, giant}), 80, 600));
  EXPECT_EQ(response.code(), IntentResponseCode::failure);
  ASSERT_TRUE(response.files());
  ASSERT_EQ(response.files()->size(), 1);
  // The other input still comes through with both of its pages, so the failure stays with the
  // giant document.
  EXPECT_EQ(enginetest::readPdfFacts(response.files()->first().path()).pageCount, 2);
  ASSERT_EQ(response.failedFiles().size(), 1);
  EXPECT_EQ(response.failedFiles().first().path, giant);
  // Pages are counted from 1 in the message, so the second page is "Page 2". Only the start is
  // compared, which leaves the rest of the wording free.
  EXPECT_TRUE(response.failedFiles().first().error.startsWith(
      QLatin1String("Page 2 could not be rendered at 600 dpi")))
      << qPrintable(response.failedFiles().first().error);
}

}  // namespace
}  // namespace intentstest
