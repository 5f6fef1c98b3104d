// The measurements that choose between lossy and lossless storage.
#include "TestImages.h"
#include "images/ImageAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace pdfopt;

namespace {

// Copying the first channel of each pixel over the other two makes the photo gray with no
// deviation at all, so it passes even at tolerance 0.
TEST(ImageAnalysis, GrayTestHonoursTheTolerance) {
  PixelImage rgb = testpdf::photo(20, 20, 3);
  for (size_t i = 0; i < rgb.samples.size(); i += 3) rgb.samples[i + 1] = rgb.samples[i + 2] = rgb.samples[i];
  EXPECT_TRUE(isAllGray(rgb, 0));
  // Samples 30 and 31 are the first two channels of pixel 10. Flipping the bit worth 2 makes them
  // differ by exactly 2, which is over a tolerance of 0 and within one of 3.
  rgb.samples[31] = static_cast<uint8_t>(rgb.samples[30] ^ 2);
  EXPECT_FALSE(isAllGray(rgb, 0));
  EXPECT_TRUE(isAllGray(rgb, 3));
  EXPECT_FALSE(isAllGray(testpdf::photo(20, 20, 3), 3));
}

TEST(ImageAnalysis, IndexingStopsAtTheColourLimit) {
  PixelImage shot = testpdf::screenshot(120, 90, 6);
  auto indexed = toIndexed(shot, 256);
  ASSERT_TRUE(indexed);
  // Six colours at three bytes each make 18 palette bytes, with no padding up to the limit of 256.
  EXPECT_EQ(indexed->palette.size(), 6u * 3);
  // Looks each index up in the palette and compares it with the source pixel, so the indexed form
  // has to be exact and not a near match.
  for (size_t p = 0; p < indexed->samples.size(); ++p) {
    const uint8_t* colour = indexed->palette.data() + indexed->samples[p] * 3;
    ASSERT_TRUE(std::equal(colour, colour + 3, shot.samples.begin() + p * 3)) << p;
  }
  // One colour over the limit gives no result at all, instead of a palette that merges colours.
  EXPECT_FALSE(toIndexed(shot, 5));
  EXPECT_FALSE(toIndexed(testpdf::photo(64, 64, 3), 256));
}

TEST(ImageAnalysis, ContentKindSeparatesPhotosFromDrawings) {
  EXPECT_EQ(classifyContent(measureContent(testpdf::photo(300, 200, 3))), ContentKind::Photo);
  // A photo in one channel must still count as a photo, so the decision cannot rest on colour
  // alone.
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
  // Only the order is checked: a different picture must score below the same picture with other
  // noise.
  EXPECT_LT(lumaSsim(a, c), similar);
}

TEST(ImageAnalysis, BlackAndWhiteAndGrayLevels) {
  PixelImage s = testpdf::scan(400, 300);
  EXPECT_TRUE(isBlackAndWhite(s));
  EXPECT_EQ(distinctGrayLevels(s), 2);
  // The scan holds two levels, so a single mid-gray sample adds a third and ends its
  // black-and-white status.
  s.samples[7] = 128;
  EXPECT_FALSE(isBlackAndWhite(s));
  EXPECT_EQ(distinctGrayLevels(s), 3);
}

// Plain per-window SSIM, window by window, to check the cell sums against.
double windowByWindowSsim(const PixelImage& a, const PixelImage& b) {
  // The usual SSIM constants for 8-bit samples: (0.01 * 255)² = 6.5025 and (0.03 * 255)² =
  // 58.5225. They keep the division stable where a window is flat or black.
  const double c1 = 6.5025, c2 = 58.5225;
  double total = 0;
  int count = 0;
  // Windows of 8 x 8 move in steps of 4 and must fit whole. At 45 x 30 they start at x = 0 to 36
  // and y = 0 to 20, giving 10 * 6 = 60 windows per channel; the last column and last two rows are
  // in none.
  for (int wy = 0; wy + 8 <= a.height; wy += 4)
    for (int wx = 0; wx + 8 <= a.width; wx += 4)
      for (int c = 0; c < a.components; ++c) {
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
        for (int y = wy; y < wy + 8; ++y)
          for (int x = wx; x < wx + 8; ++x) {
            double va = a.samples[(y * a.width + x) * a.components + c];
            double vb = b.samples[(y * b.width + x) * b.components + c];
            sa += va, sb += vb, saa += va * va, sbb += vb * vb, sab += va * vb;
          }
        double ma = sa / 64, mb = sb / 64;
        // Variance is the mean of the squares less the square of the mean, and covariance
        // likewise, so five running sums are enough for a window.
        double va = saa / 64 - ma * ma, vb = sbb / 64 - mb * mb, cov = sab / 64 - ma * mb;
        total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
        ++count;
      }
  return total / count;
}

TEST(ImageAnalysis, ChannelSimilarityCountsEveryChannel) {
  PixelImage a = testpdf::photo(45, 30, 3);  // sizes that are no multiple of the window
  EXPECT_DOUBLE_EQ(channelSsim(a, a), 1.0);
  PixelImage b = testpdf::photo(45, 30, 3, 99);
  // The two ways of summing may differ by floating-point rounding, hence a tiny tolerance instead
  // of equality.
  EXPECT_NEAR(channelSsim(a, b), windowByWindowSsim(a, b), 1e-9);

  // A change of colour at equal brightness: invisible to the luma measure, not to this one.
  PixelImage tinted = a;
  for (size_t i = 0; i < tinted.samples.size(); i += 3) {
    // The sum is an int and is clamped before the cast, so 230 becomes 255 and does not wrap round
    // to 14.
    tinted.samples[i] = static_cast<uint8_t>(std::min(255, tinted.samples[i] + 40));
    tinted.samples[i + 2] = static_cast<uint8_t>(std::max(0, tinted.samples[i + 2] - 40));
  }
  EXPECT_LT(channelSsim(a, tinted), 0.99);

  // A gray image stands for each channel of a colour one.
  PixelImage gray = testpdf::photo(45, 30, 1);
  PixelImage rgb = gray;
  rgb.components = 3;
  rgb.model = PixelModel::Rgb;
  rgb.samples.clear();
  for (uint8_t v : gray.samples) rgb.samples.insert(rgb.samples.end(), {v, v, v});
  EXPECT_DOUBLE_EQ(channelSsim(gray, rgb), 1.0);
  EXPECT_DOUBLE_EQ(channelSsim(rgb, gray), 1.0);

  // Images that cannot be compared count as unlike.
  PixelImage cmyk = testpdf::photo(45, 30, 4);
  EXPECT_EQ(channelSsim(a, testpdf::photo(44, 30, 3)), 0.0);
  EXPECT_EQ(channelSsim(a, cmyk), 0.0);
  // Seven columns cannot hold one 8-pixel window, so even an image compared with its equal scores
  // 0.
  EXPECT_EQ(channelSsim(testpdf::photo(7, 30, 3), testpdf::photo(7, 30, 3)), 0.0);
  EXPECT_EQ(channelSsim(a, PixelImage{}), 0.0);
}

}  // namespace
