// The inspector's model over originals: one file, several files, protected and unreadable files,
// cached facts, the reads-in-progress count and the number texts.
#include "DocumentTestSupport.h"
#include "ModelTestSupport.h"

#include <engine/DocumentFacts.h>
#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/inspector/InspectorProperties.h>
#include <model/settings/Settings.h>

#include <platform/Formatters.h>

#include <PdfOptimizeRecording.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QSemaphore>
#include <QThreadPool>

using model::InspectorProperties;
using model::OriginalPDFFile;

namespace {

// Two images with an average of (150.25 + 300) / 2 = 225.125, shown as "225.1 dpi". The minimum of
// 150.25 lies halfway and is shown as "150.2 dpi".
const char kCannedList[] =
    "page,object,kind,width,height,bpc,dpi\n1,4,image,10,10,8,150.25\n1,5,image,10,10,8,300\n";

// A harness whose originals are not compressed, with an inspector model over a chosen selection.
struct InspectorHarness {
  doctest::Harness harness;
  InspectorProperties properties;
  QList<OriginalPDFFile*> selection;
  // Declared last and so destroyed first, while the harness that made the files is still alive.
  // The pointers in selection do not own anything.
  std::vector<std::unique_ptr<OriginalPDFFile>> originals;

  InspectorHarness() {
    model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(false);
    // The provider keeps a pointer to this object, so the harness must stay where it was made. It
    // returns what selection holds when asked, so a test sets selection first and then calls
    // fetchProperties().
    properties.setSelectionProvider([this] { return selection; });
  }
  // The returned pointer stays valid as more files are added: the vector may move its unique_ptrs,
  // but not the files they own.
  OriginalPDFFile* add(const QString& name, const doctest::FixtureOptions& options = {}) {
    originals.push_back(harness.addOriginal(harness.writePdf(name, options)));
    return originals.back().get();
  }
  // Caches document information and image figures on a file without reading it.
  static void seed(OriginalPDFFile* file, qint32 pages, qint64 annotations, const QByteArray& list) {
    engine::DocumentInformation info;
    info.opened = true;
    info.pageCount = pages;
    info.annotationCount = annotations;
    file->storeDocumentInformation(info);
    modeltest::writeFile(file->imageListFileURL().toLocalFile(), list);
    // The empty handler is enough, since the call is made for its caching. A failing ASSERT leaves
    // this function alone, not the test that called it.
    ASSERT_TRUE(file->readImageList({}));
  }
  // Waits first for the model's own count to reach 0, then for the harness's remaining work. If a
  // request is never answered the first wait fails, so asserting this also checks that every
  // counted request came back.
  bool settled() {
    return harness.settle([this] { return properties.numberOfPropertyFetshes() == 0; }) &&
           harness.settleAll();
  }
};

QStringList documentTexts(const InspectorProperties& p) {
  return {p.authorNameTextField(), p.titleTextField(),          p.subjectTextField(),
          p.keywordsTextField(),   p.contentCreatorTextField(), p.pdfProducerTextField()};
}

// The order is average, minimum, maximum, and the expected lists in the tests follow it.
QStringList resolutionTexts(const InspectorProperties& p) {
  return {p.averageImageResolutionTextField(), p.minImageResolutionTextField(),
          p.maxImageResolutionTextField()};
}

const QStringList kNoTexts = {"-", "-", "-", "-", "-", "-"};
const QStringList kNoResolutions = {"-", "-", "-"};

TEST(Inspector, withNothingSelected) {
  InspectorHarness h;
  h.properties.fetchProperties();
  EXPECT_EQ(h.properties.numberOfSelceedFiles(), 0);
  EXPECT_EQ(h.properties.numberOfPropertyFetshes(), 0);
  EXPECT_EQ(h.properties.fileNameTextField(), QStringLiteral("-"));
  EXPECT_EQ(h.properties.pageCountTextField(), QStringLiteral("-"));
  EXPECT_EQ(documentTexts(h.properties), kNoTexts);
  EXPECT_FALSE(h.properties.exportImagesButtonIsEnabled());
}

// The first refresh shows at once what needs no reading and starts two background reads. The
// second must take the same texts from the file's cache.
TEST(Inspector, oneFileReadInTheBackgroundThenFromTheCache) {
  // Fixes the decimal point in the expected texts. The default locale is shared by the whole
  // process, so it is put back at the end.
  QLocale::setDefault(QLocale::c());
  InspectorHarness h;
  PdfOptimizeRecordingSetImageList(kCannedList);
  OriginalPDFFile* file =
      h.add(QStringLiteral("report.pdf"),
            {.pages = 3,
             .info = {{"Author", "Ada"}, {"Title", "Sizes"}, {"ModDate", "D:20240201083000Z"}},
             .keywordList = {"alpha", "beta"},
             .annotationsPerPage = {1, 0, 2}});
  h.selection = {file};
  h.properties.fetchProperties();
  // No events have run yet, so these texts come from the refresh itself and not from a background
  // read.
  EXPECT_EQ(h.properties.fileNameTextField(), QStringLiteral("report"));
  EXPECT_EQ(h.properties.fileSizeTextField(), file->fileSizeString());
  EXPECT_NE(h.properties.modificationDateTextField(), QStringLiteral("-"));
  // The fixture sets a ModDate but no creation date, so one date is shown and the other stays "-".
  EXPECT_EQ(h.properties.creationDateTextField(), QStringLiteral("-"));
  EXPECT_TRUE(h.properties.exportImagesButtonIsEnabled());
  EXPECT_EQ(h.properties.numberOfPropertyFetshes(), 2);  // both reads still running
  ASSERT_TRUE(h.settled());
  EXPECT_EQ(h.properties.pageCountTextField(), QStringLiteral("3"));
  // Summed over the pages: 1 + 0 + 2.
  EXPECT_EQ(h.properties.annotationCountTextField(), QStringLiteral("3"));
  EXPECT_EQ(documentTexts(h.properties), QStringList({"Ada", "Sizes", "-", "alpha, beta", "-", "-"}));
  EXPECT_EQ(h.properties.imageCountTextField(), QStringLiteral("2"));
  EXPECT_EQ(resolutionTexts(h.properties), QStringList({"225.1 dpi", "150.2 dpi", "300 dpi"}));

  // Again: answered before the refresh returns, without reading anything.
  PdfOptimizeRecordingReset();
  h.properties.fetchProperties();
  EXPECT_EQ(h.properties.numberOfPropertyFetshes(), 0);
  EXPECT_EQ(h.properties.pageCountTextField(), QStringLiteral("3"));
  EXPECT_EQ(documentTexts(h.properties), QStringList({"Ada", "Sizes", "-", "alpha, beta", "-", "-"}));
  EXPECT_EQ(resolutionTexts(h.properties), QStringList({"225.1 dpi", "150.2 dpi", "300 dpi"}));
  // The recording was cleared before the second refresh, so an empty list of calls shows that
  // nothing was opened or listed again.
  EXPECT_EQ(std::string(PdfOptimizeRecordingCalls()), "");
  QLocale::setDefault(QLocale::system());
}

// For a file that needs a password no read is started. Its counts show "0", while the texts and
// resolutions show "-".
TEST(Inspector, oneProtectedFile) {
  InspectorHarness h;
  OriginalPDFFile* file =
      h.add(QStringLiteral("locked.pdf"), {.protection = doctest::Protection::userPassword});
  ASSERT_TRUE(file->isUserPasswordProtected());
  h.selection = {file};
  h.properties.fetchProperties();
  EXPECT_EQ(h.properties.numberOfPropertyFetshes(), 0);
  EXPECT_EQ(h.properties.fileNameTextField(), QStringLiteral("locked"));
  EXPECT_EQ(h.properties.pageCountTextField(), QStringLiteral("0"));
  EXPECT_EQ(h.properties.annotationCountTextField(), QStringLiteral("0"));
  EXPECT_EQ(h.properties.imageCountTextField(), QStringLiteral("0"));
  EXPECT_EQ(documentTexts(h.properties), kNoTexts);
  EXPECT_EQ(resolutionTexts(h.properties), kNoResolutions);
  EXPECT_FALSE(h.properties.exportImagesButtonIsEnabled());
}

TEST(Inspector, aSupersededRefreshNeverOverwritesTheLatestOne) {
  InspectorHarness h;
  PdfOptimizeRecordingSetImageList(kCannedList);
  OriginalPDFFile* slow = h.add(QStringLiteral("slow.pdf"), {.pages = 4, .info = {{"Title", "Slow"}}});
  OriginalPDFFile* cached = h.add(QStringLiteral("cached.pdf"));
  OriginalPDFFile* other = h.add(QStringLiteral("other.pdf"));
  // A list with just a header caches zero images. If an answer from the canned list got through,
  // the count would be 2 instead.
  InspectorHarness::seed(cached, 7, 1, "h\n");
  InspectorHarness::seed(other, 2, 0, "h\n");

  // One file read in the background, then another answered from its cache: the late answers of
  // the first neither show its figures nor keep the reading line.
  h.selection = {slow};
  h.properties.fetchProperties();
  EXPECT_EQ(h.properties.numberOfPropertyFetshes(), 2);
  h.selection = {cached};
  h.properties.fetchProperties();
  // The two reads of the slow file have not been answered yet, but the count belongs to the latest
  // refresh, which needed none.
  EXPECT_EQ(h.properties.numberOfPropertyFetshes(), 0);
  // Lets the late answers arrive before the texts are checked; without this wait the test could
  // pass simply by looking too early.
  ASSERT_TRUE(h.harness.settleAll());
  EXPECT_EQ(h.properties.pageCountTextField(), QStringLiteral("7"));
  EXPECT_EQ(h.properties.titleTextField(), QStringLiteral("-"));
  EXPECT_EQ(h.properties.imageCountTextField(), QStringLiteral("0"));
  EXPECT_EQ(h.properties.numberOfPropertyFetshes(), 0);
  EXPECT_TRUE(slow->hasCachedDocumentInfo());  // what was read is still kept on the file

  // Several files whose counts are still being read, then two others: the totals are theirs.
  OriginalPDFFile* unread = h.add(QStringLiteral("unread.pdf"), {.pages = 5});
  h.selection = {unread, slow};
  h.properties.fetchProperties();
  // With several files selected, one fetch is counted per file still to be read, not two as for a
  // single file. The slow file was read above, so just the unread one counts.
  EXPECT_EQ(h.properties.numberOfPropertyFetshes(), 1);
  h.selection = {cached, other};
  h.properties.fetchProperties();
  ASSERT_TRUE(h.harness.settleAll());
  // 7 + 2 from the seeded files; the 5 pages of the unread file must not be in it.
  EXPECT_EQ(h.properties.pageCountTextField(), QStringLiteral("9"));
  EXPECT_EQ(h.properties.imageCountTextField(), QStringLiteral("0"));
  EXPECT_EQ(h.properties.numberOfPropertyFetshes(), 0);
}

TEST(Inspector, theToolsAreOfferedForASelectionWithoutProtectedFiles) {
  InspectorHarness h;
  OriginalPDFFile* a = h.add(QStringLiteral("a.pdf"));
  OriginalPDFFile* b = h.add(QStringLiteral("b.pdf"));
  // This file is restricted by its owner instead of locked with a user password, and it still
  // turns the tools off.
  OriginalPDFFile* locked =
      h.add(QStringLiteral("l.pdf"), {.protection = doctest::Protection::ownerRestrictsPrinting});
  const struct {
    QList<OriginalPDFFile*> selection;
    bool enabled;
  } cases[] = {
      {{a}, true}, {{a, b}, true}, {{a, locked}, false}, {{}, false}, {{locked}, false}, {{b, a}, true},
  };
  for (const auto& c : cases) {
    h.selection = c.selection;
    h.properties.fetchProperties();
    EXPECT_EQ(h.properties.exportImagesButtonIsEnabled(), c.enabled) << c.selection.size();
    // Lets the reads of this selection end before the next one is made, so the cases do not
    // overlap.
    ASSERT_TRUE(h.settled());
  }
}

// Covers a PDF without pages, a file that is no PDF, and both together. The point is that the
// count of reads returns to 0 in each case, with figures of 0 in place of the missing ones.
TEST(Inspector, everyRequestIsAnsweredAlsoForFilesThatCannotBeRead) {
  InspectorHarness h;
  // No image list is written for any file.
  PdfOptimizeRecordingFailOpen("", "cannot open");
  OriginalPDFFile* noPages = h.add(QStringLiteral("empty.pdf"), {.pages = 0, .info = {{"Title", "Nothing"}}});
  const QString textPath = h.harness.path(QStringLiteral("text.pdf"));
  modeltest::writeFile(textPath, "no pdf at all");
  h.originals.push_back(h.harness.addOriginal(textPath));
  OriginalPDFFile* noPdf = h.originals.back().get();

  h.selection = {noPages};
  h.properties.fetchProperties();
  ASSERT_TRUE(h.settled());
  EXPECT_EQ(h.properties.pageCountTextField(), QStringLiteral("0"));
  EXPECT_EQ(h.properties.titleTextField(), QStringLiteral("Nothing"));
  EXPECT_EQ(h.properties.imageCountTextField(), QStringLiteral("0"));
  // What was read is shown, the title included, but a document without pages is not kept as
  // cached.
  EXPECT_FALSE(noPages->hasCachedDocumentInfo());

  h.selection = {noPdf};
  h.properties.fetchProperties();
  ASSERT_TRUE(h.settled());
  EXPECT_EQ(h.properties.pageCountTextField(), QStringLiteral("0"));
  EXPECT_EQ(documentTexts(h.properties), kNoTexts);

  h.selection = {noPages, noPdf};
  h.properties.fetchProperties();
  ASSERT_TRUE(h.settled());
  EXPECT_EQ(h.properties.pageCountTextField(), QStringLiteral("0"));
  EXPECT_EQ(h.properties.imageCountTextField(), QStringLiteral("0"));
}

// The files are seeded, so the refresh answers without reading. Sizes, pages, annotations and
// images are added up, while the resolutions are combined from the figures of each file.
TEST(Inspector, severalFilesAddUpTheirFigures) {
  QLocale::setDefault(QLocale::c());
  InspectorHarness h;
  OriginalPDFFile* a = h.add(QStringLiteral("a.pdf"), {.exactSize = 1000000});
  OriginalPDFFile* b = h.add(QStringLiteral("b.pdf"), {.exactSize = 500000});
  OriginalPDFFile* c = h.add(QStringLiteral("c.pdf"));
  InspectorHarness::seed(a, 1000, 2, "h\n1,2,3,4,5,6,150\n");
  InspectorHarness::seed(b, 234, 3, "h\n1,2,3,4,5,6,200\n1,2,3,4,5,6,400\n");
  InspectorHarness::seed(c, 1, 0, "h\n");

  h.selection = {a, b};
  h.properties.fetchProperties();
  EXPECT_EQ(h.properties.numberOfPropertyFetshes(), 0);
  EXPECT_EQ(h.properties.fileSizeTextField(), platform::byteCountString(1500000));
  EXPECT_EQ(h.properties.fileNameTextField(), QStringLiteral("-"));
  EXPECT_EQ(h.properties.pageCountTextField(), QStringLiteral("1234"));  // no grouping
  EXPECT_EQ(h.properties.annotationCountTextField(), QStringLiteral("5"));
  EXPECT_EQ(h.properties.imageCountTextField(), QStringLiteral("3"));
  // The average is taken over files, not images: a has 150, b has (200 + 400) / 2 = 300, together
  // 225. Over the three images it would be 250.
  EXPECT_EQ(resolutionTexts(h.properties), QStringList({"225 dpi", "150 dpi", "400 dpi"}));

  // A file without images counts in the average.
  h.selection = {a, b, c};
  h.properties.fetchProperties();
  EXPECT_EQ(h.properties.numberOfSelceedFiles(), 3);
  // c adds an average of 0, so (150 + 300 + 0) / 3 = 150. It has no minimum or maximum, so those
  // two stay as they were.
  EXPECT_EQ(resolutionTexts(h.properties), QStringList({"150 dpi", "150 dpi", "400 dpi"}));

  // None with images.
  OriginalPDFFile* d = h.add(QStringLiteral("d.pdf"));
  InspectorHarness::seed(d, 1, 0, "h\n");
  h.selection = {c, d};
  h.properties.fetchProperties();
  EXPECT_EQ(h.properties.imageCountTextField(), QStringLiteral("0"));
  // Without any image the average is still a number, 0, but there is no minimum or maximum to
  // show.
  EXPECT_EQ(resolutionTexts(h.properties), QStringList({"0 dpi", "-", "-"}));
  QLocale::setDefault(QLocale::system());
}

// The protected file adds nothing to the sums, 2 + 3 pages and 2 + 2 images, but it still counts
// as one of the three files in the average.
TEST(Inspector, severalFilesReadInTheBackground) {
  QLocale::setDefault(QLocale::c());
  InspectorHarness h;
  PdfOptimizeRecordingSetImageList(kCannedList);
  OriginalPDFFile* a = h.add(QStringLiteral("a.pdf"), {.pages = 2, .annotationsPerPage = {1, 1}});
  OriginalPDFFile* b = h.add(QStringLiteral("b.pdf"), {.pages = 3});
  OriginalPDFFile* locked = h.add(QStringLiteral("l.pdf"), {.protection = doctest::Protection::userPassword});
  h.selection = {a, b, locked};
  h.properties.fetchProperties();
  ASSERT_TRUE(h.settled());
  EXPECT_EQ(h.properties.pageCountTextField(), QStringLiteral("5"));
  EXPECT_EQ(h.properties.annotationCountTextField(), QStringLiteral("2"));
  EXPECT_EQ(h.properties.imageCountTextField(), QStringLiteral("4"));
  // (225.125 + 225.125 + 0) / 3
  EXPECT_EQ(resolutionTexts(h.properties), QStringList({"150.1 dpi", "150.2 dpi", "300 dpi"}));
  EXPECT_TRUE(a->hasCachedImageFigures());
  QLocale::setDefault(QLocale::system());
}

// Holds every thread of the shared file queue while it lives, so working copies wait.
class HeldFileQueue {
 public:
  HeldFileQueue() : m_queue(model::PDFFile::sharedFileOperationQueue()) {
    // One waiting job per thread leaves no thread free, so whatever is queued later stays queued
    // until the release.
    for (int i = 0; i < m_queue->maxThreadCount(); ++i) m_queue->start([this] { m_release.acquire(); });
  }
  // Frees the threads of the shared queue also when a failed ASSERT ends the test early.
  ~HeldFileQueue() { release(); }
  void release() {
    // The destructor calls this again after an explicit release; the flag keeps the permits at one
    // per blocked job.
    if (m_released) return;
    m_released = true;
    m_release.release(m_queue->maxThreadCount());
  }

 private:
  QThreadPool* m_queue;
  QSemaphore m_release;
  bool m_released = false;
};

TEST(Inspector, requestsWaitForTheWorkingCopy) {
  InspectorHarness h;
  PdfOptimizeRecordingSetImageList(kCannedList);
  const QString source =
      h.harness.writePdf(QStringLiteral("report.pdf"), {.pages = 3, .annotationsPerPage = {1}});
  // Held before the original is added, so that the copying of its file has to line up behind the
  // waiting jobs.
  HeldFileQueue held;
  h.originals.push_back(h.harness.addOriginal(source, false));
  OriginalPDFFile* file = h.originals.back().get();
  h.selection = {file};
  h.properties.fetchProperties();
  // Both requests are counted although neither can start before the copy is made.
  EXPECT_EQ(h.properties.numberOfPropertyFetshes(), 2);
  // Nothing reads the working copy before it is complete.
  EXPECT_EQ(std::string(PdfOptimizeRecordingCalls()), "");
  EXPECT_EQ(h.properties.pageCountTextField(), QStringLiteral("-"));
  held.release();
  ASSERT_TRUE(h.settled());
  EXPECT_EQ(h.properties.pageCountTextField(), QStringLiteral("3"));
  EXPECT_EQ(h.properties.annotationCountTextField(), QStringLiteral("1"));
  EXPECT_EQ(h.properties.imageCountTextField(), QStringLiteral("2"));
  EXPECT_TRUE(file->hasCachedDocumentInfo());
}

// A file deleted while its requests wait for the copy must not leave the count of reads hanging.
// This is checked within a selection of two and then for a file on its own.
TEST(Inspector, requestsForAFileRemovedBeforeItsCopyAreAnswered) {
  InspectorHarness h;
  const QString first = h.harness.writePdf(QStringLiteral("a.pdf"), {.pages = 2});
  const QString second = h.harness.writePdf(QStringLiteral("b.pdf"), {.pages = 3});
  HeldFileQueue held;
  std::unique_ptr<OriginalPDFFile> removed = h.harness.addOriginal(first, false);
  h.originals.push_back(h.harness.addOriginal(second, false));
  OriginalPDFFile* kept = h.originals.back().get();
  h.selection = {removed.get(), kept};
  h.properties.fetchProperties();
  EXPECT_EQ(h.properties.numberOfPropertyFetshes(), 2);
  // Taken out of the selection before it is deleted, because the provider hands out plain
  // pointers.
  h.selection = {kept};
  removed.reset();
  held.release();
  ASSERT_TRUE(h.settled());
  // The removed file's request came back without figures: the total is 3, not 2 + 3.
  EXPECT_EQ(h.properties.pageCountTextField(), QStringLiteral("3"));

  // One file: both of its requests come back.
  HeldFileQueue heldAgain;
  std::unique_ptr<OriginalPDFFile> waiting = h.harness.addOriginal(first, false);
  h.selection = {waiting.get()};
  h.properties.fetchProperties();
  // A single file has two requests waiting, and both must be answered after it is gone for
  // settled() to succeed.
  EXPECT_EQ(h.properties.numberOfPropertyFetshes(), 2);
  h.selection = {};
  waiting.reset();
  heldAgain.release();
  ASSERT_TRUE(h.settled());
}

// Counts how often the library was asked to list images while several requests arrive for one
// file, first during a listing, then after it, and last with the file deleted in between.
TEST(Inspector, requestsForAListBeingMadeShareIt) {
  InspectorHarness h;
  PdfOptimizeRecordingSetImageList(kCannedList);
  // Slows the job down so that the later requests arrive while the first list is still being made.
  PdfOptimizeRecordingSetSaveDelay(200);
  // The recording holds one call per line, so counting line ends counts the listings.
  const auto listings = [] {
    return QString::fromLatin1(PdfOptimizeRecordingCallsWithPrefix("ListImagesA")).count(QLatin1Char('\n'));
  };
  std::unique_ptr<OriginalPDFFile> file = h.harness.addOriginal(h.harness.writePdf(QStringLiteral("a.pdf")));
  QList<qint64> answers;
  const auto request = [&answers](OriginalPDFFile* original) {
    original->createAndReadImageList(
        [&answers](const model::ImageListFigures& figures) { answers.append(figures.numberOfImages); });
  };
  for (int i = 0; i < 3; ++i) request(file.get());
  ASSERT_TRUE(h.harness.settle([&] { return answers.size() == 3; }));
  EXPECT_EQ(answers, QList<qint64>({2, 2, 2}));
  EXPECT_EQ(listings(), 1);
  // Once it is done, a new request makes a list of its own.
  request(file.get());
  ASSERT_TRUE(h.harness.settle([&] { return answers.size() == 4; }));
  EXPECT_EQ(listings(), 2);

  // A file removed while its list is being made still answers every request, with no images.
  answers.clear();
  request(file.get());
  request(file.get());
  file.reset();
  ASSERT_TRUE(h.harness.settle([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers, QList<qint64>({0, 0}));
  ASSERT_TRUE(h.harness.settleAll());
  // The working copy goes with the file, so that one job may fail to open before it lists.
  EXPECT_LE(listings(), 3);
  // The job of the deleted file has to let go of its document as well.
  EXPECT_EQ(PdfOptimizeRecordingLiveObjects(), 0);
}

TEST(Inspector, numberTexts) {
  const model::NumberFormatter formatter{QLocale::c()};
  const std::pair<double, const char*> cases[] = {
      {150.25, "150.2"}, {150.75, "150.8"}, {300, "300"},  {0, "0"},           {72.04, "72"},
      {99.96, "100"},    {0.05, "0"},       {0.15, "0.2"}, {1234.5, "1234.5"}, {-2.25, "-2.2"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(formatter.string(value), QString::fromLatin1(text)) << value;
  // The decimal sign follows the locale given to the formatter, not the default one.
  EXPECT_EQ(model::NumberFormatter{QLocale(QLocale::German)}.string(150.25), QStringLiteral("150,2"));
}

}  // namespace
