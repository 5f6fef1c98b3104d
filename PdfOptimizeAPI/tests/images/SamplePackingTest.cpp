// Unpacking PDF samples of every depth into 8-bit pixels and packing them back.
#include "images/SamplePacking.h"

#include <gtest/gtest.h>

using namespace pdfopt;

namespace {

// Runs unpackSamples, packSamples and indexBits on tiny hand-made images and compares exact bytes.
// The description built here feeds unpackSamples, which turns packed rows into one byte per
// sample; packSamples goes the other way. The tests share no state.
ImageDescription description(int width, int height, int bpc, ColorFamily family, int components) {
  ImageDescription d;
  d.width = width;
  d.height = height;
  d.bitsPerComponent = bpc;
  d.colorSpace.family = family;
  d.colorSpace.components = components;
  d.colorSpace.unitRange = family != ColorFamily::Indexed;
  d.hasColorSpace = true;
  d.encoding = StoredEncoding::Samples;
  return d;
}

TEST(SamplePacking, EveryDepthRoundTrips) {
  for (int bpc : {1, 2, 4, 8}) {
    for (int comps : {1, 3, 4}) {
      SCOPED_TRACE(testing::Message() << bpc << " bits, " << comps << " components");
      ColorFamily family = comps == 1 ? ColorFamily::DeviceGray
                                      : (comps == 3 ? ColorFamily::DeviceRgb : ColorFamily::DeviceCmyk);
      ImageDescription d = description(13, 5, bpc, family, comps);
      const size_t rowBytes = packedRowBytes(13, comps, bpc);
      std::string packed(rowBytes * 5, '\0');
      // 73 is odd, so the low byte takes all 256 values before it repeats and the rows differ from
      // each other.
      for (size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<char>(i * 73 + 5);
      // Padding bits at the end of each row are not image data.
      const int usedBits = 13 * comps * bpc;
      for (int y = 0; y < 5; ++y) {
        // With 13 one-bit samples the last byte holds 5 used bits, so the mask is 0xF8. A full
        // last byte must be skipped: a shift by 8 would leave a zero mask and wipe real samples.
        if (usedBits % 8)
          packed[y * rowBytes + rowBytes - 1] &= static_cast<char>(0xFF << (8 - usedBits % 8));
      }
      PixelImage image;
      ASSERT_TRUE(unpackSamples(d, reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), image));
      EXPECT_TRUE(image.valid());
      EXPECT_EQ(packSamples(image, bpc), packed);
    }
  }
}

TEST(SamplePacking, SixteenBitsKeepTheHighByte) {
  ImageDescription d = description(2, 1, 16, ColorFamily::DeviceGray, 1);
  const uint8_t data[] = {0x12, 0x34, 0xFE, 0xDC};
  PixelImage image;
  ASSERT_TRUE(unpackSamples(d, data, sizeof data, image));
  // 16-bit samples are stored high byte first, so 0x1234 becomes 0x12.
  EXPECT_EQ(image.samples, (std::vector<uint8_t>{0x12, 0xFE}));
}

TEST(SamplePacking, IndexedSamplesFollowDecodeAndStayInThePalette) {
  ImageDescription d = description(4, 1, 2, ColorFamily::Indexed, 1);
  d.colorSpace.hival = 2;
  d.colorSpace.baseFamily = ColorFamily::DeviceRgb;
  d.colorSpace.baseComponents = 3;
  // Three entries, 0 to hival, of three bytes each.
  d.colorSpace.palette.assign(9, 0);
  const uint8_t data[] = {0x1B};  // samples 0 1 2 3
  PixelImage image;
  ASSERT_TRUE(unpackSamples(d, data, 1, image));
  EXPECT_EQ(image.samples, (std::vector<uint8_t>{0, 1, 2, 2}));  // 3 is past hival
  // Decode reverses 0 1 2 3 into 3 2 1 0, and only then is 3 limited to 2. Limiting first would
  // give 3 2 1 1.
  d.decode = {3, 0};
  ASSERT_TRUE(unpackSamples(d, data, 1, image));
  EXPECT_EQ(image.samples, (std::vector<uint8_t>{2, 2, 1, 0}));
}

TEST(SamplePacking, SixteenBitsPackSpreadOverTheRange) {
  PixelImage image;
  image.width = 2;
  image.height = 1;
  image.samples = {0x12, 0xFF};
  // Repeating the byte maps 0xFF to the full 0xFFFF; a zero low byte would stop at 0xFF00.
  EXPECT_EQ(packSamples(image, 16), std::string("\x12\x12\xFF\xFF", 4));
  // A depth of 3 gives an empty string.
  EXPECT_EQ(packSamples(image, 3), "");
}

TEST(SamplePacking, ShortDataIsRefused) {
  ImageDescription d = description(10, 10, 8, ColorFamily::DeviceRgb, 3);
  // The image needs 10 * 10 * 3 = 300 bytes, so this is one short.
  std::string data(299, 'x');
  PixelImage image;
  EXPECT_FALSE(unpackSamples(d, reinterpret_cast<const uint8_t*>(data.data()), data.size(), image));
}

TEST(SamplePacking, IndexBitsFitThePalette) {
  // hival is the highest index, not the count: 4 needs three bits and gets the next depth, 4.
  const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 4}, {15, 4}, {16, 8}, {255, 8}};
  for (auto [hival, bits] : cases) EXPECT_EQ(indexBits(hival), bits) << hival;
}

}  // namespace
