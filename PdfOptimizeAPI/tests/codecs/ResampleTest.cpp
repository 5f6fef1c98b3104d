// Tests of area-averaging and nearest-neighbour resizing.
#include "codecs/Resample.h"

#include "CodecTestImages.h"

#include <gtest/gtest.h>

namespace pdfopt {
namespace {

// Checks image resizing with exact samples on tiny hand-worked images and with channel means on a
// larger CMYK picture. grayImage wraps a sample list as a one-component image without checking its
// length against width times height, and the nearest-neighbour test turns such an image into an
// indexed one by changing its model and adding a palette. Gray, RGB and CMYK samples are expected
// to be averaged, while indexed and 1-bit images must only pick existing samples. Sizes that
// cannot be served are expected to give a result whose ok() is false.
PixelImage grayImage(int width, int height, Bytes samples) {
  PixelImage image;
  image.width = width;
  image.height = height;
  image.model = PixelModel::Gray;
  image.components = 1;
  image.samples = std::move(samples);
  return image;
}

TEST(Resample, AreaAverageOfKnownPatterns) {
  struct Case {
    const char* name;
    PixelImage source;
    int width, height;
    Bytes expected;
  };
  // In the halving case the left block 0, 100, 50, 150 sums to 300 and gives 75, and the right
  // block 200, 255, 0, 1 sums to 456 and gives 114. The checkerboard has eight 255s among 16
  // samples, a mean of 127.5 that rounds up to 128.
  const Case cases[] = {
      // 2x2 blocks average exactly.
      {"halving", grayImage(4, 2, {0, 100, 200, 255, 50, 150, 0, 1}), 2, 1, {75, 114}},
      // Three pixels into two: (2a + b) / 3 and (b + 2c) / 3.
      {"three to two", grayImage(3, 1, {30, 90, 180}), 2, 1, {50, 150}},
      // A checkerboard becomes flat gray.
      {"checkerboard",
       grayImage(4, 4, {0, 255, 0, 255, 255, 0, 255, 0, 0, 255, 0, 255, 255, 0, 255, 0}),
       1,
       1,
       {128}},
      // Rounded once, at the end: (1 + 2) / 2 = 1.5 rounds up.
      {"rounding", grayImage(2, 1, {1, 2}), 1, 1, {2}},
      // Same size keeps every pixel.
      {"identity", grayImage(3, 2, {1, 2, 3, 4, 5, 6}), 3, 2, {1, 2, 3, 4, 5, 6}},
      // Enlarging by two repeats each pixel.
      {"doubling", grayImage(2, 1, {10, 20}), 4, 1, {10, 10, 20, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = downscaleArea(c.source, c.width, c.height);
    // A failed assertion leaves the whole test, so the cases after it do not run.
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.value.samples, c.expected);
  }
}

TEST(Resample, AreaAverageKeepsMeanAndChannels) {
  const PixelImage photo = test::photoImage(601, 397, PixelModel::Cmyk);
  // Neither 601 / 150 nor 397 / 92 is whole, so source pixels on a block edge have to be shared
  // between neighbours.
  auto small = downscaleArea(photo, 150, 92);
  ASSERT_TRUE(small.ok());
  EXPECT_EQ(small.value.model, PixelModel::Cmyk);
  EXPECT_EQ(small.value.components, 4);
  ASSERT_TRUE(small.value.valid());
  for (int c = 0; c < 4; ++c) {
    double before = 0, after = 0;
    // Samples are interleaved four to a pixel, so starting at c and stepping by 4 stays within one
    // channel.
    for (size_t i = static_cast<size_t>(c); i < photo.samples.size(); i += 4) before += photo.samples[i];
    for (size_t i = static_cast<size_t>(c); i < small.value.samples.size(); i += 4)
      after += small.value.samples[i];
    // Rounding to nearest moves a sample by at most 0.5, so a correct mean stays inside 0.6.
    EXPECT_NEAR(before / (601.0 * 397), after / (150.0 * 92), 0.6);
  }

  PixelImage rgb;  // an RGB pattern keeps its channels apart
  rgb.width = 2;
  rgb.height = 2;
  rgb.model = PixelModel::Rgb;
  rgb.components = 3;
  // Red, green, blue and white pixels: each channel holds 255 twice and 0 twice, mean 127.5,
  // rounded up to 128.
  rgb.samples = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  EXPECT_EQ(downscaleArea(rgb, 1, 1).value.samples, (Bytes{128, 128, 128}));
}

TEST(Resample, NearestForIndexedAndBits) {
  PixelImage indexed = grayImage(4, 1, {0, 1, 2, 3});
  indexed.model = PixelModel::Indexed;
  indexed.palette = {0, 0, 0, 10, 10, 10, 20, 20, 20, 30, 30, 30};
  auto half = downscaleArea(indexed, 2, 1);  // indexes are never averaged
  ASSERT_TRUE(half.ok());
  // The target centres fall at 1.0 and 3.0 in the source, on pixel borders, and the pixel to the
  // right is taken.
  EXPECT_EQ(half.value.samples, (Bytes{1, 3}));
  EXPECT_EQ(half.value.palette, indexed.palette);
  EXPECT_EQ(resizeNearest(indexed, 8, 1).value.samples, (Bytes{0, 0, 1, 1, 2, 2, 3, 3}));

  BitImage bits;
  bits.width = 10;
  bits.height = 2;
  // Ten pixels take two bytes a row, high bit first, and the last six bits are padding. Row 1
  // reads 1111000011, whose columns 1, 3, 5, 7, 9 give 11001.
  bits.bits = {0b10101010, 0b10000000, 0b11110000, 0b11000000};
  auto halved = resizeNearest(bits, 5, 1);
  ASSERT_TRUE(halved.ok());
  EXPECT_EQ(halved.value.bits, (Bytes{0b11001000}));  // odd columns of row 1
  auto doubled = resizeNearest(bits, 20, 4);
  ASSERT_TRUE(doubled.ok());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 20; ++x) EXPECT_EQ(doubled.value.bit(x, y), bits.bit(x / 2, y / 2));
}

TEST(Resample, RefusesInvalidSizes) {
  const PixelImage gray = grayImage(2, 2, {1, 2, 3, 4});
  EXPECT_FALSE(downscaleArea(gray, 0, 1).ok());
  EXPECT_FALSE(downscaleArea(gray, 1, -1).ok());
  EXPECT_FALSE(downscaleArea(PixelImage{}, 1, 1).ok());
  // Each side is positive on its own, but together they ask for 2^40 pixels.
  EXPECT_FALSE(downscaleArea(gray, 1 << 20, 1 << 20).ok());
  EXPECT_FALSE(resizeNearest(gray, 0, 0).ok());
  EXPECT_FALSE(resizeNearest(BitImage{}, 1, 1).ok());
}

}  // namespace
}  // namespace pdfopt
