// Reading image lists: field 7 with blanks, line breaks of every kind, a header alone, odd lines,
// and files that cannot be read.
#include "DocumentTestSupport.h"
#include "ModelTestSupport.h"

#include <model/documents/OriginalPDFFile.h>
#include <model/inspector/ImageList.h>
#include <model/settings/Settings.h>

#include <gtest/gtest.h>

#include <CaseName.h>

#include <QDir>

namespace {

// Expected figures for one text. The three resolutions are given together or left out together,
// which the test relies on.
struct ListCase {
  const char* name;
  const char* text;
  qint64 images;
  std::optional<float> minimum, maximum, average;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const ListCase& c, std::ostream* os) {
  *os << c.name;
}

// The first line is a header and is not counted; blank lines are not counted either. In the first
// case the average is (72 + 150 + 300) / 3 = 174. In the last one three lines count as images, but
// "1,2,3" has no field 7 and "dpi" is no number, so 80 alone makes up all three resolutions.
const ListCase kListCases[] = {
    {"blanks around field 7",
     "page,object,kind,width,height,bpc,dpi\n1,4,image,10,10,8, 72\n1,5,image,10,10,8,150 \n"
     "2,6,image,10,10,8,300\n",
     3, 72, 300, 174},
    {"blanks inside field 7", "h\n1,2,3,4,5,6, 1 5 0 . 5 \n", 1, 150.5f, 150.5f, 150.5f},
    {"carriage returns and a blank last line", "h\r\n1,2,3,4,5,6,100\r\n1,2,3,4,5,6,200\r\n\r\n", 2, 100, 200,
     150},
    {"every kind of line break",
     "h\v1,2,3,4,5,6,10\f1,2,3,4,5,6,20\r1,2,3,4,5,6,30\u0085"
     "1,2,3,4,5,6,40\u20281,2,3,4,5,6,50\u20291,2,3,4,5,6,60",
     6, 10, 60, 35},
    {"empty fields are dropped", "h\n1,,2,3,4,5,6,96,7\n", 1, 96, 96, 96},
    {"header only", "page,object,kind,width,height,bpc,dpi\n", 0, std::nullopt, std::nullopt, std::nullopt},
    {"no line at all", "\n\n", 0, std::nullopt, std::nullopt, std::nullopt},
    {"lines without a resolution still count", "h\n1,2,3\n1,2,3,4,5,6,dpi\n1,2,3,4,5,6,80\n", 3, 80, 80, 80},
};

class ImageListText : public testing::TestWithParam<ListCase> {};

TEST_P(ImageListText, figures) {
  const ListCase& c = GetParam();
  const model::ImageListFigures figures = model::parseImageList(QString::fromUtf8(c.text));
  EXPECT_EQ(figures.numberOfImages, c.images);
  // ASSERT stops the test on a mismatch, so the values below are not read from an empty optional.
  ASSERT_EQ(figures.minimumResolution.has_value(), c.minimum.has_value());
  ASSERT_EQ(figures.maximumResolution.has_value(), c.maximum.has_value());
  ASSERT_EQ(figures.averageResolution.has_value(), c.average.has_value());
  if (c.minimum) {
    EXPECT_FLOAT_EQ(*figures.minimumResolution, *c.minimum);
    EXPECT_FLOAT_EQ(*figures.maximumResolution, *c.maximum);
    EXPECT_FLOAT_EQ(*figures.averageResolution, *c.average);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageListText, testing::ValuesIn(kListCases), testsupport::CaseName());

// The list is put by hand where the original looks for it, so no listing job is needed. Reading it
// must hand over the text and figures and keep both on the file.
TEST(ReadImageList, cachesTheListAndItsFigures) {
  doctest::Harness harness;
  // Off before the original is added, so that no compression starts by itself.
  model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(false);
  auto original = harness.addOriginal(harness.writePdf(QStringLiteral("report.pdf")));
  const QByteArray list =
      "page,object,kind,width,height,bpc,dpi\n1,4,image,10,10,8, 72\n1,5,image,10,10,8,300\n";
  modeltest::writeFile(original->imageListFileURL().toLocalFile(), list);
  int calls = 0;
  EXPECT_TRUE(
      original->readImageList([&](const QString& text, std::optional<float> average,
                                  std::optional<float> minimum, std::optional<float> maximum, qint64 images) {
        ++calls;
        EXPECT_EQ(text, QString::fromLatin1(list));
        // (72 + 300) / 2 = 186. The fallback of -1 turns a missing value into a failed comparison.
        EXPECT_FLOAT_EQ(average.value_or(-1), 186);
        EXPECT_FLOAT_EQ(minimum.value_or(-1), 72);
        EXPECT_FLOAT_EQ(maximum.value_or(-1), 300);
        EXPECT_EQ(images, 2);
      }));
  // No events ran since the call, so the handler was called before readImageList returned.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(original->hasCachedImageFigures());
  EXPECT_EQ(original->numberOfImages(), 2);
  EXPECT_EQ(original->imageListText(), QString::fromLatin1(list));
}

// A list without images is a successful read: the handler runs, with a count of 0 and the
// resolutions absent.
TEST(ReadImageList, headerOnlyHasNoResolutions) {
  doctest::Harness harness;
  model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(false);
  auto original = harness.addOriginal(harness.writePdf(QStringLiteral("report.pdf")));
  modeltest::writeFile(original->imageListFileURL().toLocalFile(), "page,object,kind,width,height,bpc,dpi\n");
  bool called = false;
  EXPECT_TRUE(
      original->readImageList([&](const QString&, std::optional<float> average, std::optional<float> minimum,
                                  std::optional<float> maximum, qint64 images) {
        called = true;
        // Tests presence, not value: a resolution of 0 would fail here as well.
        EXPECT_FALSE(average || minimum || maximum);
        EXPECT_EQ(images, 0);
      }));
  EXPECT_TRUE(called);
}

// Two ways to be unreadable: first no file at all, then a folder in its place. Both return false,
// log an error, skip the handler and leave nothing cached.
TEST(ReadImageList, anUnreadableFileIsLoggedAndNotHandedOn) {
  doctest::Harness harness;
  model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(false);
  auto original = harness.addOriginal(harness.writePdf(QStringLiteral("report.pdf")));
  const auto handler = [](const QString&, std::optional<float>, std::optional<float>, std::optional<float>,
                          qint64) { ADD_FAILURE() << "the handler ran for an unreadable list"; };
  for (const bool asFolder : {false, true}) {
    const QString path = original->imageListFileURL().toLocalFile();
    if (asFolder) {
      ASSERT_TRUE(QDir().mkpath(path));
    }
    // A new capture for each round, so the error logged for the missing file cannot pass for the
    // folder's.
    modeltest::LogCapture log;
    EXPECT_FALSE(original->readImageList(handler));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: #rwoP5GQirg - "))) << asFolder;
    EXPECT_FALSE(original->hasCachedImageFigures());
    if (asFolder) QDir(path).removeRecursively();
  }
}

}  // namespace
