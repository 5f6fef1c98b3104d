// The image-list and image-extraction tools on the recording stand-in, and the information queue.
#include "TestPdf.h"

#include <engine/PDFImageExtractor.h>
#include <engine/PDFImageListCreator.h>
#include <engine/PDFInfoDicExtractor.h>

#include <platform/MainQueue.h>

#include <PdfOptimizeAPI.h>
#include <PdfOptimizeRecording.h>

#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <optional>

using engine::EngineError;
using engine::PDFImageExtractor;
using engine::PDFImageListCreator;

namespace enginetest {
namespace {

// Drives the image-list and extraction tools against a library that records its calls, so that
// tests can compare the exact call order, force a failed open and count live objects. SetUp clears
// the recording, and TearDown checks that no library object survived, which makes the tools
// responsible for destroying the object they are handed. The flag passed to each tool decides when
// the completion runs: unflagged calls complete before they return, flagged ones later. Extraction
// also moves the working directory of the whole process, so the fixture saves it and puts it back.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_previousDirectory = QDir::currentPath();
    PdfOptimizeRecordingReset();
  }
  void TearDown() override {
    // The directory belongs to the process, not to the test. Without this the next test would
    // start inside a temporary folder that is deleted once this fixture is destroyed.
    QDir::setCurrent(m_previousDirectory);
    EXPECT_EQ(PdfOptimizeRecordingLiveObjects(), 0) << "a library object was not destroyed";
    PdfOptimizeRecordingReset();
  }
  QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
  // The content is only filler, since the recording library does not need a real PDF to open a
  // file.
  QString makeInput(const QString& name) const {
    EXPECT_TRUE(writeFile(path(name), QByteArray(100, 'x')));
    return path(name);
  }
  static QStringList calls() {
    return QString::fromUtf8(PdfOptimizeRecordingCalls()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  QTemporaryDir m_dir{testsupport::testHome() + QStringLiteral("/tools-XXXXXX")};
  QString m_previousDirectory;
  CapturedLines m_lines;
};

// Follows a flagged call from start to end: nothing is reported before the call returns, then
// processing events delivers one completion on the main thread, with the list already written.
TEST_F(ToolTest, ImageListIsWrittenAndCompletesOnTheMainQueue) {
  PDFImageListCreator creator;
  const QString input = makeInput("doc.pdf");
  const QString list = path("doc-image-list.txt");
  PdfOptimizeRecordingReset();
  PdfOptimizeRecordingSetImageList("page,object,kind,width,height,bpc,dpi\n1,5,image,100,100,8,72.0\n");
  std::atomic<int> completions{0};
  std::optional<EngineError> result;
  creator.createImageList(
      PdfOptimizeCreateObject(), input, QString(),
      [&](const std::optional<EngineError>& error) {
        EXPECT_TRUE(platform::MainQueue::isMainThread());
        result = error;
        ++completions;
      },
      list, true);
  // Holds because the completion needs this thread to process events, which it has not done since
  // the call.
  EXPECT_EQ(completions.load(), 0) << "the flagged completion comes after the current event";
  ASSERT_TRUE(testsupport::processEventsUntil([&] { return completions.load() == 1; }));
  EXPECT_FALSE(result);
  EXPECT_EQ(readFile(list), QByteArray("page,object,kind,width,height,bpc,dpi\n1,5,image,100,100,8,72.0\n"));
  // The whole sequence is compared, so an extra or missing call fails too. The object is created
  // by this test, but closing and destroying it are the tool's work. The empty password shows as
  // nothing after the comma in OpenA.
  EXPECT_EQ(calls(),
            (QStringList{QStringLiteral("CreateObject()"), QStringLiteral("OpenA(%1, )").arg(input),
                         QStringLiteral("ListImagesA(%1)").arg(list), QStringLiteral("SaveInMemory()"),
                         QStringLiteral("Close()"), QStringLiteral("DestroyObject()")}));
}

TEST_F(ToolTest, ImageListOfAnUnopenableDocumentStillCompletes) {
  PDFImageListCreator creator;
  creator.setOutputSink([this](const QString& line) { m_lines.append(line); });
  const QString input = makeInput("bad.pdf");
  const QString list = path("bad-image-list.txt");
  // The second argument is the message the failed open reports. It must come back unchanged as the
  // error description, and in the printed line after the "errorMessage: " prefix.
  PdfOptimizeRecordingFailOpen("", "not a PDF");
  std::atomic<int> completions{0};
  std::optional<EngineError> result;
  creator.createImageList(
      PdfOptimizeCreateObject(), input, QString(),
      [&](const std::optional<EngineError>& error) {
        EXPECT_TRUE(platform::MainQueue::isMainThread());
        result = error;
        ++completions;
      },
      list, true);
  ASSERT_TRUE(testsupport::processEventsUntil([&] { return completions.load() == 1; }));
  EXPECT_FALSE(QFileInfo::exists(list));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->description, QStringLiteral("not a PDF"));
  EXPECT_EQ(m_lines.lines(), QStringList{QStringLiteral("ERROR: # age45W - errorMessage: not a PDF")});
}

// A null object must still produce one completion, with an error. No events are processed here, so
// the count of 1 also shows that an unflagged completion does not wait for the main queue.
TEST_F(ToolTest, ImageListWithoutObjectOrFlagCompletesAtOnce) {
  PDFImageListCreator creator;
  int completions = 0;
  creator.createImageList(
      nullptr, makeInput("doc.pdf"), QString(),
      [&](const std::optional<EngineError>& error) {
        EXPECT_TRUE(error);
        ++completions;
      },
      path("list.txt"), false);
  EXPECT_EQ(completions, 1);
}

TEST_F(ToolTest, ImageListQueueRunsFourAtATime) {
  EXPECT_EQ(PDFImageListCreator::shared().listCreationQueue()->maxThreadCount(), 4);
  // Extraction changes the process-wide working directory, so two extractions at once on this
  // queue could write into each other's folder. Raising this width needs another way to direct the
  // output.
  EXPECT_EQ(PDFImageExtractor::shared().extractionQueue()->maxThreadCount(), 1);
}

TEST_F(ToolTest, ExtractionWritesIntoTheFolderWhichStaysTheWorkingDirectory) {
  PDFImageExtractor extractor;
  const QString input = makeInput("photo.pdf");
  const QString folder = path("images");
  QDir().mkpath(folder);
  int completions = 0;
  extractor.extractImages(PdfOptimizeCreateObject(), input, QString(), folder, false,
                          [&](const std::optional<EngineError>& error) {
                            EXPECT_FALSE(error);
                            ++completions;
                          });
  EXPECT_EQ(completions, 1) << "an unflagged completion runs before the call returns";
  // Canonical paths are compared because the temporary folder may be reached through a symbolic
  // link, which currentPath() can report in resolved form.
  EXPECT_EQ(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
  EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("photo-1-1.png"))));
  const QStringList recorded = calls();
  // Only the last four calls are compared, so the calls that open the document may change without
  // breaking this test.
  EXPECT_EQ(recorded.mid(recorded.size() - 4),
            (QStringList{QStringLiteral("SetExtractImages(1)"), QStringLiteral("SaveInMemory()"),
                         QStringLiteral("Close()"), QStringLiteral("DestroyObject()")}));
}

// The start and image folders are separate, so the test can tell that the image went to the
// requested folder and that the directory was put back afterwards.
TEST_F(ToolTest, ExtractionAskedToRestoreLeavesTheWorkingDirectoryWhereItWas) {
  PDFImageExtractor extractor;
  const QString start = path("start");
  const QString folder = path("images");
  QDir().mkpath(start);
  QDir().mkpath(folder);
  QDir::setCurrent(start);
  extractor.extractImages(PdfOptimizeCreateObject(), makeInput("photo.pdf"), QString(), folder, false, {},
                          engine::WorkingDirectory::Restored);
  EXPECT_EQ(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(start).canonicalFilePath());
  EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("photo-1-1.png"))));
  EXPECT_TRUE(QDir(start).isEmpty());
}

TEST_F(ToolTest, FlaggedExtractionCompletesHalfASecondLaterOnTheMainQueue) {
  PDFImageExtractor extractor;
  const QString folder = path("images");
  QDir().mkpath(folder);
  // The clock must exist before the call so that the delayed completion is timed by it and the
  // test does not really wait.
  platform::TestClock clock;
  int completions = 0;
  extractor.extractImages(PdfOptimizeCreateObject(), makeInput("photo.pdf"), QString(), folder, true,
                          [&](const std::optional<EngineError>&) { ++completions; });
  clock.advance(0.49);
  EXPECT_EQ(completions, 0);
  // The total is now 0.51 seconds. Nothing at 0.49 and one completion here place the delay at
  // about half a second.
  clock.advance(0.02);
  EXPECT_EQ(completions, 1);
}

// The "missing" folder is deliberately not created. The tool must report an error instead of
// extracting into the current directory, and the start folder is made current so that a stray
// image would show up there.
TEST_F(ToolTest, ExtractionIntoAMissingFolderWritesNothingAnywhere) {
  PDFImageExtractor extractor;
  const QString start = path("start");
  QDir().mkpath(start);
  QDir::setCurrent(start);
  std::optional<EngineError> result;
  extractor.extractImages(PdfOptimizeCreateObject(), makeInput("photo.pdf"), QString(), path("missing"),
                          false, [&](const std::optional<EngineError>& error) { result = error; });
  ASSERT_TRUE(result);
  EXPECT_TRUE(QDir(start).isEmpty()) << "no image lands in whatever folder was current";
}

TEST_F(ToolTest, ExtractionAfterAFailedOpenReportsAndFinishes) {
  PDFImageExtractor extractor;
  extractor.setOutputSink([this](const QString& line) { m_lines.append(line); });
  const QString folder = path("images");
  QDir().mkpath(folder);
  PdfOptimizeRecordingFailOpen("", "encrypted");
  std::optional<EngineError> result;
  int completions = 0;
  extractor.extractImages(PdfOptimizeCreateObject(), makeInput("locked.pdf"), QStringLiteral("pw"), folder,
                          false, [&](const std::optional<EngineError>& error) {
                            result = error;
                            ++completions;
                          });
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(result);
  EXPECT_EQ(m_lines.lines(), QStringList{QStringLiteral("ERROR: # age45W - errorMessage: encrypted")});
  // The working directory moves to the image folder even when the document does not open, so
  // callers cannot take an error to mean that the directory is unchanged.
  EXPECT_EQ(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
}

TEST_F(ToolTest, ToolsBracketTheLibrarysLife) {
  // Balances are compared with this starting value and not with zero, because shared tools created
  // by other tests in the same process may still hold the library. Each tool adds one while it
  // lives, so two give before + 2.
  const int before = PdfOptimizeRecordingInitializeBalance();
  {
    PDFImageListCreator creator;
    PDFImageExtractor extractor;
    EXPECT_EQ(PdfOptimizeRecordingInitializeBalance(), before + 2);
  }
  EXPECT_EQ(PdfOptimizeRecordingInitializeBalance(), before);
}

TEST(PDFInfoDicExtractor, OneQueueOfTheDefaultWidth) {
  QThreadPool* queue = engine::PDFInfoDicExtractor::documentInformationQueue();
  ASSERT_NE(queue, nullptr);
  // A second call must return the same pool, since a new pool per call would not limit the jobs
  // running together.
  EXPECT_EQ(queue, engine::PDFInfoDicExtractor::documentInformationQueue());
  EXPECT_EQ(queue->maxThreadCount(), QThread::idealThreadCount());
}

}  // namespace
}  // namespace enginetest
