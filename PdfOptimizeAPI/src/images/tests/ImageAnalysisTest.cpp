// The measurements that choose between lossy and lossless storage.
#include "TestPdf.h"
#include "images/ImageAnalysis.h"

#include <gtest/gtest.h>

using namespace pdfopt;

namespace {

// Feeds synthetic images from testpdf to the measurements and checks the answers on both sides of
// a limit: a tolerance just met and just missed, a palette that fits and one that is an entry
// short. The fixtures are seeded, so repeated runs see the same pixels.
TEST(ImageAnalysis, GrayTestHonoursTheTolerance) {
  PixelImage rgb = testpdf::photo(20, 20, 3);
  for (size_t i = 0; i < rgb.samples.size(); i += 3) rgb.samples[i + 1] = rgb.samples[i + 2] = rgb.samples[i];
  EXPECT_TRUE(isAllGray(rgb, 0));
  // Sample 30 is the red of pixel 10, so this touches its green alone. Flipping bit 1 moves the
  // value by exactly 2, up or down, without wrapping: too much for tolerance 0, within 3.
  rgb.samples[31] = static_cast<uint8_t>(rgb.samples[30] ^ 2);
  EXPECT_FALSE(isAllGray(rgb, 0));
  EXPECT_TRUE(isAllGray(rgb, 3));
  EXPECT_FALSE(isAllGray(testpdf::photo(20, 20, 3), 3));
}

TEST(ImageAnalysis, IndexingStopsAtTheColourLimit) {
  PixelImage shot = testpdf::screenshot(120, 90, 6);
  auto indexed = toIndexed(shot, 256);
  ASSERT_TRUE(indexed);
  EXPECT_EQ(indexed->palette.size(), 6u * 3);
  for (size_t p = 0; p < indexed->samples.size(); ++p) {
    const uint8_t* colour = indexed->palette.data() + indexed->samples[p] * 3;
    ASSERT_TRUE(std::equal(colour, colour + 3, shot.samples.begin() + p * 3)) << p;
  }
  // The same picture holds six colours, so a limit of five must give no result.
  EXPECT_FALSE(toIndexed(shot, 5));
  EXPECT_FALSE(toIndexed(testpdf::photo(64, 64, 3), 256));
}

TEST(ImageAnalysis, ContentKindSeparatesPhotosFromDrawings) {
  EXPECT_EQ(classifyContent(measureContent(testpdf::photo(300, 200, 3))), ContentKind::Photo);
  EXPECT_EQ(classifyContent(measureContent(testpdf::photo(300, 200, 1))), ContentKind::Photo);
  EXPECT_EQ(classifyContent(measureContent(testpdf::screenshot(300, 200))), ContentKind::LineArt);
  EXPECT_EQ(classifyContent(measureContent(testpdf::scan(300, 200))), ContentKind::LineArt);
}

TEST(ImageAnalysis, SimilarityIsOneForIdenticalImagesAndDropsWithDamage) {
  PixelImage a = testpdf::photo(128, 96, 3);
  EXPECT_DOUBLE_EQ(lumaSsim(a, a), 1.0);
  PixelImage b = testpdf::photo(128, 96, 3, 99);  // same picture, other noise
  double similar = lumaSsim(a, b);
  PixelImage c = testpdf::screenshot(128, 96);
  EXPECT_LT(similar, 1.0);
  EXPECT_LT(lumaSsim(a, c), similar);
}

TEST(ImageAnalysis, BlackAndWhiteAndGrayLevels) {
  PixelImage s = testpdf::scan(400, 300);
  EXPECT_TRUE(isBlackAndWhite(s));
  EXPECT_EQ(distinctGrayLevels(s), 2);
  // Neither 0 nor 255, so a single pixel ends black and white and adds the third level.
  s.samples[7] = 128;
  EXPECT_FALSE(isBlackAndWhite(s));
  EXPECT_EQ(distinctGrayLevels(s), 3);
}

}  // namespace
