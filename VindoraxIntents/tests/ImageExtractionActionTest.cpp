// The image-extraction action: a folder per input, failures that name their file, and a working
// directory that stays where it was.
#include "IntentsTestSupport.h"

#include <intents/RunImageExtractionIntent.h>
#include <intents/RunImageExtractionIntentHandler.h>

#include <PdfOptimizeRecording.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace intents;

namespace intentstest {
namespace {

// Runs the extraction handler and checks the images, failures and folders in its answer. extract
// turns a list of paths, or no list at all, into an intent and expects exactly one answer before
// the call returns. The first three tests put fakeExtract into the engine through the fixture, so
// a file's name decides how many images it yields. The last one keeps the test engine's own
// extractor and watches the working directory of the process.
Answers extract(const IntentEngine& engine, const std::optional<QStringList>& paths) {
  RunImageExtractionIntent intent;
  if (paths) intent.files = filesAt(*paths);
  Answers answers;
  // The handler is a temporary that is gone after this statement, which is enough because the
  // answer is due within the call.
  RunImageExtractionIntentHandler(engine).handleRunImageExtraction(intent, answers.completion());
  EXPECT_EQ(answers.count(), 1) << "the answer comes before the call returns";
  return answers;
}

// Writes as many images as the file name's last digit says ("three-3.pdf"); "locked" ones fail.
std::optional<QString> fakeExtract(const QString& input, const QString& folder) {
  // The returned string is the error, and no value means success. This comes before any writing,
  // so locked-4.pdf leaves no image despite its 4.
  if (input.contains(QLatin1String("locked"))) return QStringLiteral("encrypted");
  // A name that does not end in a digit gives 0, because toInt() returns 0 for text it cannot
  // convert; such a file succeeds without images.
  const int count = QFileInfo(input).completeBaseName().right(1).toInt();
  for (int i = 1; i <= count; ++i) {
    // Opening a file does not create its folder, so the caller must have made it before.
    QFile image(QDir(folder).filePath(QStringLiteral("img-%1.png").arg(i)));
    EXPECT_TRUE(image.open(QIODevice::WriteOnly));
  }
  return std::nullopt;
}

class ImageExtractionAction : public IntentsTest {
 protected:
  IntentEngine fakeEngine() {
    IntentEngine engine = testEngine();
    engine.extractImages = fakeExtract;
    return engine;
  }
};

TEST_F(ImageExtractionAction, ImagesOfEveryInputInOrderEachInAFolderOfItsOwn) {
  const QString three = makeInput("in/three-3.pdf");
  const QString none = makeInput("in/none-0.pdf");
  const QString one = makeInput("in/one-1.pdf");
  const Answers answers = extract(fakeEngine(), QStringList{three, none, one, three});
  const IntentResponse response = answers.first();
  ASSERT_EQ(response.code(), IntentResponseCode::success);
  const QStringList images = pathsOf(*response.files());
  // 3 + 0 + 1 + 3 images, in the order of the request.
  ASSERT_EQ(images.size(), 7) << "the file given twice gives its images twice";
  EXPECT_EQ(QFileInfo(images.at(0)).fileName(), QStringLiteral("img-1.png"));
  EXPECT_EQ(QFileInfo(images.at(2)).fileName(), QStringLiteral("img-3.png"));
  QStringList folders;
  for (const QString& image : images) folders.append(QFileInfo(image).absolutePath());
  // Each pass over three-3.pdf has a folder of its own: three, one and three again make 3. If the
  // two passes shared one, 2 would remain.
  folders.removeDuplicates();
  EXPECT_EQ(folders.size(), 3) << "three inputs with images, three folders";
}

TEST_F(ImageExtractionAction, AFileThatCannotBeOpenedIsNamedAndTheOthersStay) {
  const QString good = makeInput("in/good-2.pdf");
  const QString locked = makeInput("in/locked-4.pdf");
  const Answers answers = extract(fakeEngine(), QStringList{good, locked});
  const IntentResponse response = answers.first();
  EXPECT_EQ(response.code(), IntentResponseCode::failure);
  ASSERT_TRUE(response.files());
  // Both images of good-2.pdf are kept although the answer as a whole is a failure.
  EXPECT_EQ(response.files()->size(), 2);
  ASSERT_EQ(response.failedFiles().size(), 1);
  EXPECT_EQ(response.failedFiles().first().path, locked);
  EXPECT_EQ(response.failedFiles().first().error, QStringLiteral("encrypted"));
}

TEST_F(ImageExtractionAction, NoImageOrNoFileIsAFailure) {
  // Three ways to end without images: an input that succeeds with none, an empty list, and a list
  // that was never set.
  for (const std::optional<QStringList>& paths :
       {std::optional<QStringList>(QStringList{makeInput("in/empty-0.pdf")}),
        std::optional<QStringList>(QStringList()), std::optional<QStringList>()}) {
    const IntentResponse response = extract(fakeEngine(), paths).first();
    EXPECT_EQ(response.code(), IntentResponseCode::failure);
    EXPECT_FALSE(response.files());
  }
}

TEST_F(ImageExtractionAction, TheLibraryWritesIntoTheInputsFolderAndTheWorkingDirectoryStays) {
  // The engine's extractor over the recording library, which writes into the working directory.
  const QString start = path("start");
  QDir().mkpath(start);
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(start));
  IntentEngine engine = testEngine();
  // Set before the request; locked.pdf stands between two good inputs, so scan.pdf shows that work
  // goes on after a failure.
  PdfOptimizeRecordingFailOpen("locked", "encrypted");
  const Answers answers = extract(
      engine, QStringList{makeInput("in/photo.pdf"), makeInput("in/locked.pdf"), makeInput("in/scan.pdf")});
  // Read and put back before an ASSERT below can leave the test, since the working directory
  // belongs to the whole process and would carry over to later tests.
  const QString current = QDir::currentPath();
  QDir::setCurrent(previous);
  // Compared in canonical form, because a temporary folder may be reached through a symbolic link.
  EXPECT_EQ(QFileInfo(current).canonicalFilePath(), QFileInfo(start).canonicalFilePath());
  EXPECT_TRUE(QDir(start).isEmpty());
  const IntentResponse response = answers.first();
  ASSERT_TRUE(response.files());
  const QStringList images = pathsOf(*response.files());
  ASSERT_EQ(images.size(), 2);
  EXPECT_EQ(QFileInfo(images.at(0)).fileName(), QStringLiteral("photo-1-1.png"));
  EXPECT_EQ(QFileInfo(images.at(1)).fileName(), QStringLiteral("scan-1-1.png"));
  EXPECT_EQ(response.failedFiles().size(), 1);
}

}  // namespace
}  // namespace intentstest
