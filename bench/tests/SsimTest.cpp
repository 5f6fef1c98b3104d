// Tests of the Netpbm reader and the SSIM measure the benchmark's fidelity figures rest on.
#include "Ssim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace bench {
namespace {

// Builds the header with a single newline after the maximum value, so samples can be appended
// directly.
std::string header(const char* magic, int w, int h, int maxValue) {
  return std::string(magic) + "\n" + std::to_string(w) + " " + std::to_string(h) + "\n" +
         std::to_string(maxValue) + "\n";
}

Raster filled(int w, int h, int channels, std::uint8_t value) {
  Raster r{w, h, channels, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * channels, value)};
  return r;
}

// A page-like raster: dark strokes on white with some texture.
Raster pattern(int w, int h, int channels) {
  Raster r = filled(w, h, channels, 255);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c) {
        // Strokes are 3 pixels wide and repeat every 15 pixels, shifting by 3 pixels every 7 rows.
        // This gives edges in both directions for the structure term to react to.
        const bool stroke = (x / 3 + y / 7) % 5 == 0;
        // Stroke values differ by channel (20, 50, 80), and the background stays within 200 to
        // 249, so no value wraps in the cast.
        r.samples[(static_cast<std::size_t>(y) * w + x) * channels + c] =
            static_cast<std::uint8_t>(stroke ? 20 + 30 * c : 200 + (x * y + c) % 50);
      }
    }
  }
  return r;
}

// The fixed seed makes runs repeatable with the same standard library.
Raster withNoise(const Raster& in, int amplitude, unsigned seed) {
  Raster r = in;
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> d(-amplitude, amplitude);
  // Clamps while the value is still an int; otherwise 250 + 10 would wrap to 4 and turn a light
  // pixel dark.
  for (std::uint8_t& s : r.samples) s = static_cast<std::uint8_t>(std::clamp(s + d(gen), 0, 255));
  return r;
}

TEST(NetpbmTest, ParsesOrRejectsHeaders) {
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    int channels;
  };
  // The explicit length is needed because the first sample is a zero byte, which would end a plain
  // C string.
  const std::string gray2x2 = header("P5", 2, 2, 255) + std::string("\x00\x40\x80\xff", 4);
  // The truncated case is one byte short: 4x4 gray needs 16 samples and gets 15. The comment case
  // sits between the magic number and the width, where the reader has to skip it.
  const Case cases[] = {
      {"gray", gray2x2, true, 1},
      {"rgb with a comment", "P6\n# made by a renderer\n1 2\n255\n" + std::string(6, '\x10'), true, 3},
      {"ascii gray", "P2\n1 1\n255\n0\n", false, 0},
      {"not an image", "%PDF-1.7", false, 0},
      {"truncated samples", header("P5", 4, 4, 255) + std::string(15, '\0'), false, 0},
      {"16-bit samples", header("P5", 1, 1, 65535) + std::string(2, '\0'), false, 0},
      {"zero width", header("P5", 0, 4, 255), false, 0},
      {"missing maximum value", "P5\n2 2\n", false, 0},
  };
  for (const Case& c : cases) {
    const RasterResult r = parseNetpbm(c.bytes);
    EXPECT_EQ(r.error.empty(), c.ok) << c.what << ": " << r.error;
    // Rejected images have no channel count worth checking.
    if (c.ok) {
      EXPECT_EQ(r.raster.channels, c.channels) << c.what;
    }
  }
  const RasterResult r = parseNetpbm(gray2x2);
  EXPECT_EQ(r.raster.width, 2);
  EXPECT_EQ(r.raster.samples, (std::vector<std::uint8_t>{0x00, 0x40, 0x80, 0xff}));
}

TEST(NetpbmTest, ScalesSmallerMaximumValuesToEightBits) {
  // The top sample 15 must land on 255: (15 * 255 + 7) / 15 = 255 in integer division.
  const RasterResult r = parseNetpbm(header("P5", 2, 1, 15) + std::string("\x00\x0f", 2));
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(r.raster.samples, (std::vector<std::uint8_t>{0, 255}));
}

TEST(SsimTest, IdenticalPagesScoreOne) {
  for (int channels : {1, 3}) {
    // 64x48 goes through the Gaussian windows, while 5x5 is too small and uses whole-image
    // statistics.
    for (auto [w, h] : {std::pair{64, 48}, std::pair{5, 5}}) {
      const Raster a = pattern(w, h, channels);
      const SsimResult r = ssim(a, a);
      ASSERT_TRUE(r.error.empty()) << r.error;
      EXPECT_NEAR(r.value, 1.0, 1e-12) << channels << " channels, " << w << "x" << h;
    }
  }
}

// Uniform areas leave only the luminance term: (2ab + C1) / (a^2 + b^2 + C1), with C1 = 6.5025.
TEST(SsimTest, UniformPagesFollowTheLuminanceTerm) {
  // This is 24006.5025 / 24406.5025, about 0.9836. Both sizes must reach it, as flat areas have
  // the same mean in a window as in the whole image.
  const double expected = (2.0 * 100 * 120 + 6.5025) / (100.0 * 100 + 120.0 * 120 + 6.5025);
  for (auto [w, h] : {std::pair{40, 30}, std::pair{6, 4}}) {
    const SsimResult r = ssim(filled(w, h, 1, 100), filled(w, h, 1, 120));
    ASSERT_TRUE(r.error.empty());
    EXPECT_NEAR(r.value, expected, 1e-9) << w << "x" << h;
  }
}

// Inverted contrast with equal means leaves only the structure term: (C2 - 2v) / (C2 + 2v), v the
// variance 127.5^2 and C2 = 58.5225.
TEST(SsimTest, InvertedContrastScoresNegative) {
  Raster a = filled(4, 1, 1, 0);
  Raster b = filled(4, 1, 1, 0);
  // The new samples must keep the count at width * height * channels, here 4. Both images then
  // have mean 127.5, and their covariance is the negated variance.
  a.samples = {0, 255, 0, 255};
  b.samples = {255, 0, 255, 0};
  const double v = 127.5 * 127.5;
  const SsimResult r = ssim(a, b);
  ASSERT_TRUE(r.error.empty());
  // Comes to about -0.9964, which shows that scores are not cut off at zero.
  EXPECT_NEAR(r.value, (58.5225 - 2 * v) / (58.5225 + 2 * v), 1e-9);
}

TEST(SsimTest, FallsAsDistortionGrowsAndIsSymmetric) {
  const Raster a = pattern(80, 60, 3);
  double previous = 1.0;
  // The amplitudes must stay in rising order, because each score is compared with the one before;
  // the start value of 1.0 makes even the weakest noise cost something.
  for (int amplitude : {4, 16, 64}) {
    const Raster b = withNoise(a, amplitude, 7);
    const SsimResult ab = ssim(a, b);
    const SsimResult ba = ssim(b, a);
    ASSERT_TRUE(ab.error.empty());
    EXPECT_LT(ab.value, previous) << amplitude;
    EXPECT_NEAR(ab.value, ba.value, 1e-12) << amplitude;
    previous = ab.value;
  }
  // Here previous holds the score for the strongest noise, amplitude 64.
  EXPECT_LT(previous, 0.8);

  // Losing the strokes entirely (a blank page) must score far below any fidelity threshold.
  EXPECT_LT(ssim(a, filled(80, 60, 3, 255)).value, 0.5);
}

TEST(SsimTest, ComparesSlightlyDifferentSizesOnTheCommonArea) {
  const Raster a = pattern(50, 40, 1);
  Raster wider = pattern(52, 40, 1);
  for (int y = 0; y < 40; ++y) {
    // The row strides differ, 52 against 50. Only the two rightmost columns of wider lie outside
    // the common area, so the score must still be 1.
    for (int x = 0; x < 50; ++x) wider.samples[y * 52 + x] = a.samples[y * 50 + x];
  }
  const SsimResult close = ssim(a, wider);
  ASSERT_TRUE(close.error.empty()) << close.error;
  EXPECT_TRUE(close.cropped);
  EXPECT_NEAR(close.value, 1.0, 1e-12);

  // 43 rows against 40 is one more than the tolerance allows.
  EXPECT_FALSE(ssim(a, pattern(50, 40 + kSizeTolerance + 1, 1)).error.empty());
  EXPECT_FALSE(ssim(a, pattern(50, 40, 3)).error.empty());
}

}  // namespace
}  // namespace bench
