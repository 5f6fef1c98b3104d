// Tests of the device colour formulas, lcms2-based conversion and the colour measurements.
#include "codecs/ColorAnalysis.h"
#include "codecs/ColorManagement.h"
#include "codecs/DeviceColor.h"

#include "CodecTestImages.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <random>

namespace pdfopt::color {
namespace {

// Runs the colour code on small images whose right answer can be worked out by hand, and on
// synthetic photos where only the model, the limits or the round trip matter. This helper builds
// the hand-made ones: a single row whose width is the sample count divided by the components, so
// 16 CMYK bytes make four pixels. The tests go from the fixed device formulas through conversions
// with ICC profiles, Lab and palettes to the measurements of neutrality, colour count and pure
// black and white. They share no state, and random input has a fixed seed, so a failure repeats.
PixelImage pixels(PixelModel model, Bytes samples) {
  PixelImage image;
  image.model = model;
  image.components = componentsOf(model);
  image.width = static_cast<int>(samples.size() / static_cast<size_t>(image.components));
  image.height = 1;
  image.samples = std::move(samples);
  return image;
}

// Saving twice is how lcms2 is used here: the call with a null buffer only reports the size, the
// second fills the bytes. The profile is closed as well, so a caller hands over the handle and
// must not use it again.
Bytes profileBytes(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

TEST(DeviceColor, FormulasOnKnownColours) {
  // Each ink darkens what black leaves: full cyan gives red 0 and leaves green and blue at 255,
  // while black 128 alone gives 255 - 128 = 127 in all three channels.
  EXPECT_EQ(cmykToRgb(pixels(PixelModel::Cmyk, {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 128}))
                .value.samples,
            (Bytes{255, 255, 255, 0, 255, 255, 0, 0, 0, 127, 127, 127}));
  // Black takes the share common to all channels: 100,100,100 becomes K = 255 - 100 = 155 with no
  // other ink, and pure red has K 0 with full magenta and yellow.
  EXPECT_EQ(
      rgbToCmyk(pixels(PixelModel::Rgb, {255, 255, 255, 0, 0, 0, 255, 0, 0, 100, 100, 100})).value.samples,
      (Bytes{0, 0, 0, 0, 0, 0, 0, 255, 0, 255, 255, 0, 0, 0, 0, 155}));
  // Equal channels must keep their value, so the weights have to add up to one. Pure red gives 77,
  // which fits a red weight of 0.3: 76.5, rounded up.
  EXPECT_EQ(rgbToGray(pixels(PixelModel::Rgb, {0, 0, 0, 255, 255, 255, 77, 77, 77, 255, 0, 0})).value.samples,
            (Bytes{0, 255, 77, 77}));
  EXPECT_EQ(grayToRgb(pixels(PixelModel::Gray, {9})).value.samples, (Bytes{9, 9, 9}));
  EXPECT_EQ(grayToCmyk(pixels(PixelModel::Gray, {255, 0})).value.samples, (Bytes{0, 0, 0, 0, 0, 0, 0, 255}));

  // A formula refuses an image of another model, and an empty image, with an error instead of
  // reading samples in the wrong layout.
  EXPECT_FALSE(cmykToRgb(pixels(PixelModel::Rgb, {1, 2, 3})).ok());
  EXPECT_FALSE(rgbToGray(PixelImage{}).ok());
}

TEST(DeviceColor, RgbToCmykAndBackIsNearlyExact) {
  std::mt19937 rng(4);
  Bytes samples(3000);
  for (auto& v : samples) v = static_cast<uint8_t>(rng());
  const PixelImage rgb = pixels(PixelModel::Rgb, samples);
  const PixelImage back = cmykToRgb(rgbToCmyk(rgb).value).value;
  // Both directions round to whole bytes, hence the tolerance of one level.
  for (size_t i = 0; i < samples.size(); ++i) ASSERT_NEAR(back.samples[i], samples[i], 1) << i;
}

TEST(ColorManagement, DeviceConversionsGiveTheTargetModel) {
  const ColorTarget targets[] = {ColorTarget::Gray, ColorTarget::Rgb, ColorTarget::Cmyk};
  const PixelModel expected[] = {PixelModel::Gray, PixelModel::Rgb, PixelModel::Cmyk};
  for (PixelModel model : {PixelModel::Gray, PixelModel::Rgb, PixelModel::Cmyk, PixelModel::Lab}) {
    const PixelImage source = test::photoImage(9, 7, model);
    // The index t pairs targets with expected, so the two arrays must stay in the same order.
    for (int t = 0; t < 3; ++t) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(model) << " to " << t);
      auto converted = convertColors(source, targets[t]);
      ASSERT_TRUE(converted.ok()) << converted.error;
      EXPECT_EQ(converted.value.model, expected[t]);
      EXPECT_TRUE(converted.value.valid());
      // An image already in the target model must come back byte for byte, not sent through a
      // lossy conversion. Lab is not a target, so it is converted each time.
      if (model == expected[t]) {
        EXPECT_EQ(converted.value.samples, source.samples);
      }
    }
  }
  // White and black stay white and black through every route.
  const PixelImage extremes = pixels(PixelModel::Cmyk, {0, 0, 0, 0, 0, 0, 0, 255});
  EXPECT_EQ(convertColors(extremes, ColorTarget::Gray).value.samples, (Bytes{255, 0}));
}

TEST(ColorManagement, IccProfilesAndLab) {
  PixelImage rgb = test::photoImage(16, 16, PixelModel::Rgb);
  rgb.iccProfile = profileBytes(cmsCreate_sRGBProfile());
  auto same = convertColors(rgb, ColorTarget::Rgb);
  ASSERT_TRUE(same.ok()) << same.error;
  // The result is plain device RGB, so the source profile must not stay attached and be applied a
  // second time.
  EXPECT_TRUE(same.value.iccProfile.empty());
  for (size_t i = 0; i < rgb.samples.size(); ++i) ASSERT_NEAR(same.value.samples[i], rgb.samples[i], 2);

  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  PixelImage gray = pixels(PixelModel::Gray, {0, 128, 255});
  gray.iccProfile = profileBytes(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
  // The curve may go only now, after the profile built from it has been saved to bytes.
  cmsFreeToneCurve(gamma);
  auto grayRgb = convertColors(gray, ColorTarget::Rgb);
  ASSERT_TRUE(grayRgb.ok()) << grayRgb.error;
  // Three gray pixels become nine samples: 0 and 6 are the red of the black and white pixels, 3
  // and 4 the red and green of the middle one.
  EXPECT_NEAR(grayRgb.value.samples[0], 0, 2);
  EXPECT_NEAR(grayRgb.value.samples[3], grayRgb.value.samples[4], 2);  // neutral stays neutral
  EXPECT_NEAR(grayRgb.value.samples[6], 255, 2);

  PixelImage mismatched = test::photoImage(4, 4, PixelModel::Cmyk);
  // An RGB profile describes three channels and cannot apply to four-component CMYK samples, so
  // this must be an error.
  mismatched.iccProfile = rgb.iccProfile;
  EXPECT_FALSE(convertColors(mismatched, ColorTarget::Rgb).ok());
  PixelImage garbage = rgb;
  garbage.iccProfile = test::randomBytes(400, 3);
  EXPECT_FALSE(convertColors(garbage, ColorTarget::Gray).ok());

  // Lab with the range [-128 127]: sample 128 is a* = b* = 0.
  const PixelImage lab = pixels(PixelModel::Lab, {255, 128, 128, 0, 128, 128, 138, 208, 195});
  // L* runs from 0 to 100 over the byte, so 138 is 138 * 100 / 255 = 54. With this range a* and b*
  // are the sample minus 128: 208 gives 80 and 195 gives 67.
  auto srgb = labToRgb(lab, LabRange{-128, 127, -128, 127});
  ASSERT_TRUE(srgb.ok()) << srgb.error;
  const Bytes& s = srgb.value.samples;
  EXPECT_GE(s[0], 253);
  EXPECT_GE(s[1], 253);
  EXPECT_GE(s[2], 253);
  EXPECT_LE(s[3] + s[4] + s[5], 6);
  EXPECT_GT(s[6], 220);  // L* 54, a* 80, b* 67: sRGB red
  EXPECT_LT(s[7], 50);
  EXPECT_LT(s[8], 50);
  // A range whose ends are equal (5 to 5) is refused, as is an image that is not Lab.
  EXPECT_FALSE(labToRgb(lab, LabRange{5, 5, 0, 1}).ok());
  EXPECT_FALSE(labToRgb(rgb).ok());
}

TEST(ColorManagement, IndexedImagesGetAConvertedPalette) {
  // Built as Gray to get one sample per pixel, then relabelled: the samples are palette indexes.
  PixelImage indexed = pixels(PixelModel::Gray, {0, 1, 1, 0});
  indexed.model = PixelModel::Indexed;
  indexed.paletteBase = PixelModel::Cmyk;
  indexed.palette = {0, 0, 0, 255, 0, 0, 0, 0};
  auto rgb = convertColors(indexed, ColorTarget::Rgb);
  ASSERT_TRUE(rgb.ok()) << rgb.error;
  EXPECT_EQ(rgb.value.model, PixelModel::Indexed);
  EXPECT_EQ(rgb.value.paletteBase, PixelModel::Rgb);
  // Only the palette is converted; the indexes stay. Two CMYK entries of four bytes become two RGB
  // entries of three, black first and white second.
  EXPECT_EQ(rgb.value.samples, indexed.samples);
  EXPECT_EQ(rgb.value.palette, (Bytes{0, 0, 0, 255, 255, 255}));
  // Seven bytes are not a whole number of CMYK entries.
  indexed.palette.pop_back();
  EXPECT_FALSE(convertColors(indexed, ColorTarget::Rgb).ok());
}

TEST(ColorAnalysis, Neutrality) {
  struct Case {
    PixelImage image;
    int tolerance;
    bool gray;
  };
  // The second entry differs by one level between channels, so it passes only with a tolerance of
  // at least 1. Setting its red to 0 below makes the coloured twin.
  PixelImage indexedGray = pixels(PixelModel::Gray, {0, 1});
  indexedGray.model = PixelModel::Indexed;
  indexedGray.palette = {5, 5, 5, 200, 201, 200};
  PixelImage indexedColour = indexedGray;
  indexedColour.palette[3] = 0;
  // CMYK counts as gray only when black is the sole ink. Lab is answered with false even at a* =
  // b* = 128, and so is an empty image.
  const Case cases[] = {
      {pixels(PixelModel::Gray, {1, 2}), 0, true},
      {pixels(PixelModel::Rgb, {9, 9, 9, 0, 0, 0}), 0, true},
      {pixels(PixelModel::Rgb, {9, 9, 10}), 0, false},
      {pixels(PixelModel::Rgb, {9, 9, 10}), 1, true},
      {pixels(PixelModel::Cmyk, {0, 0, 0, 200, 0, 0, 0, 0}), 0, true},
      {pixels(PixelModel::Cmyk, {50, 50, 50, 0}), 0, false},  // equal inks are not neutral black
      {indexedGray, 1, true},
      {indexedColour, 1, false},
      {pixels(PixelModel::Lab, {50, 128, 128}), 0, false},
      {PixelImage{}, 0, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(isAllGray(cases[i].image, cases[i].tolerance), cases[i].gray) << "case " << i;
}

TEST(ColorAnalysis, CountsAndIndexesColours) {
  const PixelImage rgb = pixels(PixelModel::Rgb, {9, 0, 0, 1, 2, 3, 9, 0, 0, 1, 2, 3, 0, 0, 255});
  auto count = countColors(rgb, 3);
  EXPECT_EQ(count.colors, 3);
  EXPECT_FALSE(count.exceeded);
  // The palette comes out in ascending byte order, not in order of appearance: 9,0,0 is the first
  // pixel but the last entry, so it gets index 2 below.
  EXPECT_EQ(count.palette, (Bytes{0, 0, 255, 1, 2, 3, 9, 0, 0}));
  // The limit is inclusive: three colours fit a limit of 3 and exceed 2.
  EXPECT_TRUE(countColors(rgb, 2).exceeded);
  EXPECT_TRUE(countColors(rgb, 0).exceeded);

  auto indexed = indexColors(rgb, count.palette);
  ASSERT_TRUE(indexed.ok()) << indexed.error;
  EXPECT_EQ(indexed.value.model, PixelModel::Indexed);
  EXPECT_EQ(indexed.value.paletteBase, PixelModel::Rgb);
  EXPECT_EQ(indexed.value.samples, (Bytes{2, 1, 2, 1, 0}));
  EXPECT_FALSE(indexColors(rgb, Bytes{0, 0, 255}).ok());  // colours missing
  // An index is one byte, so 257 entries cannot be addressed.
  EXPECT_FALSE(indexColors(rgb, Bytes(3 * 257)).ok());

  const PixelImage photo = test::photoImage(64, 64, PixelModel::Cmyk);
  auto many = countColors(photo, 256);
  EXPECT_TRUE(many.exceeded);
  // Counting stops at the first colour past the limit, so the count says 257 however many colours
  // the photo has.
  EXPECT_EQ(many.colors, 257);

  // 256 gray levels fit exactly, and indexing reproduces every pixel.
  Bytes ramp(512);
  // 7 is odd, so i * 7 modulo 256 takes each of the 256 values once before repeating; 512 samples
  // hold every level twice.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i * 7);
  const PixelImage gray = pixels(PixelModel::Gray, ramp);
  auto levels = countColors(gray, 256);
  ASSERT_FALSE(levels.exceeded);
  EXPECT_EQ(levels.colors, 256);
  auto mapped = indexColors(gray, levels.palette).value;
  for (size_t i = 0; i < ramp.size(); ++i) ASSERT_EQ(mapped.palette[mapped.samples[i]], ramp[i]);
}

TEST(ColorAnalysis, BlackAndWhite) {
  EXPECT_TRUE(isBlackAndWhite(pixels(PixelModel::Gray, {0, 255, 255})));
  EXPECT_FALSE(isBlackAndWhite(pixels(PixelModel::Gray, {0, 254})));
  // The tolerance applies at both ends: 3 is within 3 of black and 252 within 3 of white.
  EXPECT_TRUE(isBlackAndWhite(pixels(PixelModel::Gray, {3, 252}), 3));
  EXPECT_FALSE(isBlackAndWhite(pixels(PixelModel::Rgb, {0, 0, 0})));
}

}  // namespace
}  // namespace pdfopt::color
