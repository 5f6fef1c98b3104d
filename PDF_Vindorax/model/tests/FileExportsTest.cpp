// The exports of text and images into a folder: names of their own for every document, never a
// replaced file, and the process's working folder left where it was.
#include <model/saving/FileExports.h>

#include <platform/MainQueue.h>

#include <PdfBuilder.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Names the font /F1 that the text pages of writeDocument() select with Tf; the two names must
// stay the same, or the text has no font to be drawn with.
constexpr char kFont[] = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

// Each entry of pageTexts makes one page, and an empty entry makes a page with just a diagonal
// line, which gives a text export nothing to find. With images above 0, one more page holding all
// of them is added at the end. The text goes into a PDF string literal unescaped, so it must not
// contain backslashes or unbalanced parentheses. The path is returned so that a call can be nested
// in ExportInputs::add().
QString writeDocument(const QString& path, const QStringList& pageTexts, int images = 0) {
  testsupport::PdfBuilder builder;
  for (const QString& text : pageTexts) {
    const std::string content = text.isEmpty() ? std::string("0 0 m 100 100 l S")
                                               : "BT /F1 12 Tf 72 700 Td (" + text.toStdString() + ") Tj ET";
    builder.addPage(content, kFont);
  }
  if (images > 0) {
    std::string content, xobjects;
    for (int i = 0; i < images; ++i) {
      const QPDFObjectHandle image = builder.image(16, 16, 3);
      // Each image is placed between q and Q, so its matrix does not carry over to the next. Image
      // 0 sits at x = 72 and image 1 at 192, each 100 wide, which leaves a gap of 20.
      content +=
          "q 100 0 0 100 " + std::to_string(72 + 120 * i) + " 500 cm /Im" + std::to_string(i) + " Do Q\n";
      xobjects += "/Im" + std::to_string(i) + " " + testsupport::PdfBuilder::ref(image) + " ";
    }
    builder.addPage(content, "<< /XObject << " + xobjects + ">> >>");
  }
  QDir().mkpath(QFileInfo(path).absolutePath());
  builder.save(QFile::encodeName(path).toStdString());
  return path;
}

// A file that cannot be opened reads as empty, so a check for its content fails instead of
// crashing.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Alternates between delivering events and moving the fake clock by 0.05 s, since an export may
// depend on either. It gives up after 30 seconds of real time; a condition that already holds
// returns true without running anything.
bool processUntil(const std::function<bool()>& done, platform::TestClock& clock) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 30000) return false;
    QCoreApplication::processEvents();
    clock.advance(0.05);
    QThread::usleep(500);
  }
  return true;
}

// Gives each test a scratch folder and a fake clock. The tests build their sources with
// writeDocument(), start an export that reports through a callback, wait for that with
// processUntil() and then compare what namesIn() lists.
class FileExportsTest : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return m_dir.filePath(name); }
  QStringList namesIn(const QString& folder) const { return QDir(folder).entryList(QDir::Files, QDir::Name); }

  QTemporaryDir m_dir;
  platform::TestClock m_clock;
};

TEST_F(FileExportsTest, TextOfEveryDocumentGetsAFileOfItsOwnAndNothingIsReplaced) {
  const QString out = path(QStringLiteral("out"));
  ASSERT_TRUE(QDir().mkpath(out));
  // This file occupies the plain name before the export starts. The two documents called "Notes"
  // must therefore become "Notes 2.txt" and "Notes 3.txt", and the content "mine" must survive.
  QFile mine(out + QStringLiteral("/Notes.txt"));
  ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
  mine.write("mine");
  mine.close();
  auto inputs = std::make_shared<model::ExportInputs>();
  const QList<model::ExportItem> items{
      {inputs->add(writeDocument(path(QStringLiteral("a/x.pdf")),
                                 {QStringLiteral("First page"), QStringLiteral("Second page")}),
                   QStringLiteral("Notes")),
       QString(), QStringLiteral("Notes")},
      {inputs->add(writeDocument(path(QStringLiteral("b/x.pdf")), {QStringLiteral("Other notes")}),
                   QStringLiteral("Notes")),
       QString(), QStringLiteral("Notes")},
      // Without text, and not a PDF at all: no file for either.
      {inputs->add(writeDocument(path(QStringLiteral("c/x.pdf")), {QString()}), QStringLiteral("Drawing")),
       QString(), QStringLiteral("Drawing")},
      {path(QStringLiteral("missing.pdf")), QString(), QStringLiteral("Missing")},
  };
  // Just the first three items went through add(); the fourth names a path where no file was made.
  for (const model::ExportItem& item : items.mid(0, 3)) ASSERT_FALSE(item.inputPath.isEmpty());
  std::optional<QStringList> written;
  QObject context;
  model::exportText(
      items, out, inputs, [&written](const QStringList& files) { written = files; }, &context);
  // The test gives up its own reference while the export may still be running, so the export has
  // to rely on the hold it took itself.
  inputs.reset();
  ASSERT_TRUE(processUntil([&] { return written.has_value(); }, m_clock));
  EXPECT_EQ(*written,
            (QStringList{out + QStringLiteral("/Notes 2.txt"), out + QStringLiteral("/Notes 3.txt")}));
  // The folder is sorted by name, and a space sorts before a dot, so "Notes 2.txt" precedes
  // "Notes.txt".
  EXPECT_EQ(namesIn(out), (QStringList{QStringLiteral("Notes 2.txt"), QStringLiteral("Notes 3.txt"),
                                       QStringLiteral("Notes.txt")}));
  EXPECT_EQ(readAll(out + QStringLiteral("/Notes.txt")), QByteArray("mine"));
  const QByteArray first = readAll(out + QStringLiteral("/Notes 2.txt"));
  EXPECT_TRUE(first.contains("First page"));
  EXPECT_TRUE(first.contains("Second page"));
  // indexOf() gives -1 for a missing text, which could pass this comparison; the two contains()
  // checks above rule that out.
  EXPECT_LT(first.indexOf("First page"), first.indexOf("Second page"));
  EXPECT_TRUE(readAll(out + QStringLiteral("/Notes 3.txt")).contains("Other notes"));
}

// The parent folder does not exist. The write has to report an error with a message, and must not
// create the folder on the way.
TEST_F(FileExportsTest, ATextFileThatCannotBeWrittenLeavesNothing) {
  const platform::Result<QString> written =
      model::writeNewTextFile(path(QStringLiteral("no-such-folder/t.txt")), QStringLiteral("text"));
  EXPECT_FALSE(written);
  EXPECT_FALSE(written.error.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("no-such-folder"))));
}

TEST_F(FileExportsTest, ImagesAreNamedAfterTheOriginalAndTheWorkingFolderStays) {
  const QString out = path(QStringLiteral("images"));
  ASSERT_TRUE(QDir().mkpath(out));
  // Taken before the export so that the last checks can tell whether the process's current folder
  // was moved.
  const QString workingFolder = QDir::currentPath();
  auto inputs = std::make_shared<model::ExportInputs>();
  // Two originals with one name: the second one's images get numbered names.
  const QString one = writeDocument(path(QStringLiteral("1/ABC-123.pdf")), {}, 2);
  const QString two = writeDocument(path(QStringLiteral("2/ABC-123.pdf")), {}, 2);
  const QList<model::ExportItem> items{
      {inputs->add(one, QStringLiteral("Holiday")), QString(), QStringLiteral("Holiday")},
      {inputs->add(two, QStringLiteral("Holiday")), QString(), QStringLiteral("Holiday")}};
  bool finished = false;
  model::exportImages(items, out, inputs, [&finished] { finished = true; });
  inputs.reset();
  ASSERT_TRUE(processUntil([&] { return finished; }, m_clock));
  const QStringList names = namesIn(out);
  // Two documents with two images each make four files; fewer would mean that one replaced another
  // of the same name.
  ASSERT_EQ(names.size(), 4) << names.join(QLatin1Char(',')).toStdString();
  for (const QString& name : names)
    EXPECT_TRUE(name.startsWith(QStringLiteral("Holiday-"))) << name.toStdString();
  // The number stands directly before the extension, so the filter finds the two images of the
  // second document and not an image number elsewhere in the name.
  EXPECT_EQ(names.filter(QStringLiteral(" 2.")).size(), 2);
  EXPECT_EQ(QDir::currentPath(), workingFolder);
  // The names given to the working copies went with the export.
  EXPECT_TRUE(QFileInfo::exists(one));
}

}  // namespace
