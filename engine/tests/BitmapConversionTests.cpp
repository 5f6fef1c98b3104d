// Bitmap conversion: page and pixel sizes, order, encodings and pages that cannot be rendered.
#include "TestPdf.h"

#include <engine/PDFBitmapConversion.h>

#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <CaseName.h>

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

using engine::BitmapEncoding;
using engine::BitmapOptions;
using engine::PDFBitmapConversion;

namespace enginetest {
namespace {

// The channels are plain ints, so the differences taken in near can go negative without wrapping.
struct Rgb {
  int r, g, b;
};

// The colour at the middle of each page of a PDF, as poppler draws it.
QList<Rgb> centreColours(const QByteArray& pdf) {
  // One entry per page in page order, so callers compare by index after asserting the size.
  QList<Rgb> colours;
  // poppler reads from the caller's buffer without copying it, so pdf must stay alive as long as
  // document does.
  std::unique_ptr<poppler::document> document(
      poppler::document::load_from_raw_data(pdf.constData(), static_cast<int>(pdf.size())));
  // Bytes that poppler cannot load give an empty list, which the callers' size assertions catch
  // before they index into it.
  if (!document) return colours;
  poppler::page_renderer renderer;
  renderer.set_image_format(poppler::image::format_rgb24);
  for (int i = 0; i < document->pages(); ++i) {
    std::unique_ptr<poppler::page> page(document->create_page(i));
    // At 9 dpi a page shrinks to an eighth of its points: a 72 point page becomes 9 by 9 pixels,
    // enough to sample the middle of a page filled with one colour.
    const poppler::image image = renderer.render_page(page.get(), 9, 9);
    // The row is found through bytes_per_row and not width times pixel size, since rows may be
    // padded.
    const auto* row = reinterpret_cast<const unsigned char*>(image.const_data()) +
                      static_cast<size_t>(image.height() / 2) * image.bytes_per_row();
    // Packed R, G, B, or (older poppler) 32-bit words 0xffRRGGBB.
    if (image.bytes_per_row() >= 4 * image.width()) {
      uint32_t word;
      // Copying into a word avoids an unaligned read, and the shifts below then work on the value
      // whatever the byte order of the machine.
      std::memcpy(&word, row + static_cast<size_t>(image.width() / 2) * 4, 4);
      colours.append({int((word >> 16) & 0xff), int((word >> 8) & 0xff), int(word & 0xff)});
    } else {
      const unsigned char* pixel = row + static_cast<size_t>(image.width() / 2) * 3;
      colours.append({pixel[0], pixel[1], pixel[2]});
    }
  }
  return colours;
}

// The default tolerance leaves room for the loss of JPEG encoding. Tests with lossless pages can
// pass a smaller one.
bool near(const Rgb& a, const Rgb& b, int tolerance = 12) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

class BitmapTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a directory.
  void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
  QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
  // The counter gives each call its own file name, so one test can make several inputs. The check
  // is an EXPECT because ASSERT cannot be used in a function that returns a value.
  QString fixture(const QList<FixturePage>& pages, const FixtureOptions& options = {}) {
    const QString p = path(QStringLiteral("input-%1.pdf").arg(++m_count));
    EXPECT_TRUE(writeFixturePdf(p, pages, options));
    return p;
  }
  // The X characters are replaced by a unique suffix, and the directory is deleted with its
  // contents when the fixture is destroyed.
  QTemporaryDir m_dir{testsupport::testHome() + QStringLiteral("/bitmap-XXXXXX")};
  int m_count = 0;
};

// Pixel sizes are points times resolution over 72, cut to whole pixels. Both expected sizes
// describe the page as it is seen, after rotation.
struct SizeCase {
  const char* name;
  QSizeF pageSize;
  int rotate;
  int resolution;
  int pixelWidth, pixelHeight;
  double pointWidth, pointHeight;
};

class BitmapSizeTest : public BitmapTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(BitmapSizeTest, PageKeepsItsSizeAndPixelsFollowTheResolution) {
  const SizeCase& c = GetParam();
  // Three pages in three colours let the same run check the page order as well as the sizes.
  const QString input = fixture(
      {{c.pageSize, c.rotate, "1 0 0"}, {c.pageSize, c.rotate, "0 1 0"}, {c.pageSize, c.rotate, "0 0 1"}});
  // With no output path the finished PDF comes back as bytes in r.value.document.
  const auto r = PDFBitmapConversion::shared().convertToBitmapDocument(input, QString(), c.resolution);
  ASSERT_TRUE(r.ok) << qPrintable(r.error);
  EXPECT_EQ(r.value.pageCount, 3);
  EXPECT_TRUE(r.value.failedPages.isEmpty());
  const PdfFacts facts = readPdfFacts(r.value.document);
  ASSERT_EQ(facts.pageCount, 3);
  for (const PdfPageFacts& page : facts.pages) {
    EXPECT_EQ(page.imageWidth, c.pixelWidth);
    EXPECT_EQ(page.imageHeight, c.pixelHeight);
    // The page size must come from the source page and not from the cut pixel count: 1240 pixels
    // at 150 dpi would give 595.2 points instead of 595.3.
    EXPECT_NEAR(page.mediaWidth, c.pointWidth, 0.001);
    EXPECT_NEAR(page.mediaHeight, c.pointHeight, 0.001);
    // No options are passed, so this also fixes JPEG as the default encoding.
    EXPECT_EQ(page.imageFilter, QStringLiteral("/DCTDecode"));
  }
  const QList<Rgb> colours = centreColours(r.value.document);
  ASSERT_EQ(colours.size(), 3);
  EXPECT_TRUE(near(colours[0], {255, 0, 0}));
  EXPECT_TRUE(near(colours[1], {0, 255, 0}));
  EXPECT_TRUE(near(colours[2], {0, 0, 255}));
}

// The A4 case tells truncation from rounding: 841.9 * 150 / 72 is 1753.96 and must give 1753. In
// the last case a 90 degree turn swaps both the pixel and the point sizes.
INSTANTIATE_TEST_SUITE_P(
    Bitmap, BitmapSizeTest,
    ::testing::Values(SizeCase{"LetterAt144", {612, 792}, 0, 144, 1224, 1584, 612, 792},
                      SizeCase{"A4At150Truncates", {595.3, 841.9}, 0, 150, 1240, 1753, 595.3, 841.9},
                      SizeCase{"At72PixelsArePoints", {300, 200}, 0, 72, 300, 200, 300, 200},
                      SizeCase{"RotatedPageStaysUpright", {612, 792}, 90, 72, 792, 612, 792, 612}),
    testsupport::CaseName());

// Twelve pages of rising grey on four workers: pages may finish in a different order from the one
// they must be written in.
TEST_F(BitmapTest, ManyPagesOnFewWorkersKeepTheirOrder) {
  QList<FixturePage> pages;
  for (int i = 0; i < 12; ++i) {
    // Neighbouring pages differ by about 23 of 255 levels, far more than the tolerance of 2 used
    // below, so a swapped pair is noticed.
    const QByteArray level = QByteArray::number(i / 11.0, 'f', 3);
    pages.append({{200, 200}, 0, level + ' ' + level + ' ' + level});
  }
  BitmapOptions options;
  // Lossless encoding is what makes the small tolerance possible.
  options.encoding = BitmapEncoding::Flate;
  options.maxThreads = 4;
  const auto r = PDFBitmapConversion::shared().convertToBitmapDocument(fixture(pages), QString(), 36,
                                                                       QString(), options);
  ASSERT_TRUE(r.ok) << qPrintable(r.error);
  const QList<Rgb> colours = centreColours(r.value.document);
  ASSERT_EQ(colours.size(), 12);
  for (int i = 0; i < 12; ++i) {
    // The expected level is worked out from the same three-decimal text that was written into the
    // page: page 1 has 0.091, and 255 * 0.091 rounds to 23.
    const int level =
        static_cast<int>(std::lround(255.0 * std::stod(QByteArray::number(i / 11.0, 'f', 3).toStdString())));
    EXPECT_TRUE(near(colours[i], {level, level, level}, 2)) << "page " << i;
  }
  EXPECT_EQ(readPdfFacts(r.value.document).pages.first().imageFilter, QStringLiteral("/FlateDecode"));
}

// The expected limits fit a shared pixel total: 15 pages of 8.4 million pixels are allowed but 16
// are not. The processor count caps the result, one page is allowed however large it is, and zero
// pixels must not cause a division by zero.
TEST(BitmapConcurrencyTest, LargePagesRenderFewerAtOnce) {
  struct Case {
    double pixels;
    int processors;
    int expected;
  };
  const double letterAt300 = 2550.0 * 3300;
  const double letterAt1000 = 8500.0 * 11000;
  for (const Case& c : {Case{letterAt300, 8, 8}, Case{letterAt300, 32, 15}, Case{letterAt1000, 8, 1},
                        Case{letterAt1000 / 4, 8, 5}, Case{4e8, 8, 1}, Case{0, 6, 6}, Case{100, 1, 1}})
    EXPECT_EQ(PDFBitmapConversion::concurrentPageLimit(c.pixels, c.processors), c.expected)
        << c.pixels << " pixels, " << c.processors << " processors";
}

TEST_F(BitmapTest, APageThatCannotBeRenderedIsLeftOutAndTheRestKeepOrder) {
  // The middle page would need a bitmap of 120000 pixels a side at 600 dpi.
  const QString input =
      fixture({{{72, 72}, 0, "1 0 0"}, {{14400, 14400}, 0, "0 1 0"}, {{72, 72}, 0, "0 0 1"}});
  const auto r = PDFBitmapConversion::shared().convertToBitmapDocument(input, QString(), 600);
  ASSERT_TRUE(r.ok) << qPrintable(r.error);
  // One bad page does not fail the conversion. pageCount counts the pages written, while
  // failedPages holds zero-based indexes into the input.
  EXPECT_EQ(r.value.pageCount, 2);
  EXPECT_EQ(r.value.failedPages, QList<int>{1});
  const QList<Rgb> colours = centreColours(r.value.document);
  ASSERT_EQ(colours.size(), 2);
  EXPECT_TRUE(near(colours[0], {255, 0, 0}));
  // The blue page was third in the input and moves up to index 1, with no blank page in place of
  // the missing one.
  EXPECT_TRUE(near(colours[1], {0, 0, 255}));
}

TEST_F(BitmapTest, WritesTheOutputFileReplacingAnOldOne) {
  const QString output = path("result.pdf");
  ASSERT_TRUE(writeFile(output, "old"));
  const auto r =
      PDFBitmapConversion::shared().convertToBitmapDocument(fixture({{}, {}}), QString(), 50, output);
  ASSERT_TRUE(r.ok) << qPrintable(r.error);
  // When an output path is given, the PDF goes to the file and the returned bytes stay empty.
  EXPECT_TRUE(r.value.document.isEmpty());
  EXPECT_EQ(readPdfFacts(output).pageCount, 2);
  // No working file may be left beside the result. The Hidden flag is needed because names that
  // start with a dot are otherwise left out of the listing on Unix.
  EXPECT_TRUE(
      QDir(m_dir.path()).entryList({QStringLiteral(".vindorax-*")}, QDir::Hidden | QDir::Files).isEmpty());
}

TEST_F(BitmapTest, PasswordOpensAnEncryptedInput) {
  const QString input = fixture({{{100, 100}, 0, "1 0 0"}}, {QStringLiteral("secret")});
  // A missing password and a wrong one must both be reported as failures, before the right one is
  // shown to work on the same file.
  EXPECT_FALSE(PDFBitmapConversion::shared().convertToBitmapDocument(input, QString(), 72).ok);
  EXPECT_FALSE(PDFBitmapConversion::shared().convertToBitmapDocument(input, QStringLiteral("wrong"), 72).ok);
  const auto r = PDFBitmapConversion::shared().convertToBitmapDocument(input, QStringLiteral("secret"), 72);
  ASSERT_TRUE(r.ok) << qPrintable(r.error);
  EXPECT_EQ(r.value.pageCount, 1);
}

TEST_F(BitmapTest, AStopEndsTheRenderingAndWritesNothing) {
  QList<FixturePage> pages;
  for (int i = 0; i < 12; ++i) pages.append({{200, 200}, 0, "0 0 0"});
  const QString output = path("stopped.pdf");
  // Atomic because the stop callback may be called from a rendering thread.
  std::atomic<int> asked{0};
  BitmapOptions options;
  // A single worker keeps pages from running side by side, so the number of questions asked stays
  // predictable.
  options.maxThreads = 1;
  // The first two calls give 1 and 2 and return false; the third gives 3 and asks for the stop.
  options.stopRequested = [&asked] { return ++asked > 2; };  // after two pages
  const auto r =
      PDFBitmapConversion::shared().convertToBitmapDocument(fixture(pages), QString(), 72, output, options);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains(QStringLiteral("stopped"))) << qPrintable(r.error);
  EXPECT_FALSE(QFileInfo::exists(output));
  // Fewer questions than pages shows that the work ended early and did not merely drop its result
  // at the end.
  EXPECT_LT(asked.load(), 12);
}

TEST_F(BitmapTest, BadInputFailsWithoutOutput) {
  ASSERT_TRUE(writeFile(path("text.pdf"), "this is not a PDF"));
  const QString output = path("never.pdf");
  struct Case {
    QString input;
    int resolution;
  };
  // The first two cases have a bad file and a valid resolution; the last has a valid file and a
  // resolution of zero.
  for (const Case& c : {Case{path("missing.pdf"), 72}, Case{path("text.pdf"), 72}, Case{fixture({{}}), 0}}) {
    const auto r =
        PDFBitmapConversion::shared().convertToBitmapDocument(c.input, QString(), c.resolution, output);
    EXPECT_FALSE(r.ok) << qPrintable(c.input);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(output));
  }
}

}  // namespace
}  // namespace enginetest
