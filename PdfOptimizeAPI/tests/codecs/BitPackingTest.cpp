// Tests of sample packing and of the 1-bit / gray conversions.
#include "codecs/BitPacking.h"

#include <gtest/gtest.h>

#include <random>

namespace pdfopt {
namespace {

TEST(BitPacking, RoundTripsEveryDepth) {
  for (int bits : {1, 2, 4, 8, 16}) {
    for (int width : {1, 3, 7, 8, 9, 33}) {
      SCOPED_TRACE(::testing::Message() << bits << " bits, width " << width);
      // Samples are held as bytes, so 16 bits also stops at 255; 4 bits gives 15.
      const int maxValue = bits >= 8 ? 255 : (1 << bits) - 1;
      // A seed made from the case repeats the same samples on every run, so a failure can be
      // reproduced.
      std::mt19937 rng(static_cast<uint32_t>(bits * 100 + width));
      Bytes raw(static_cast<size_t>(width) * 5);
      for (auto& v : raw) v = static_cast<uint8_t>(rng() % (maxValue + 1));
      auto packed = packSamples(raw, width, 5, bits, SampleScale::Raw);
      ASSERT_TRUE(packed.ok()) << packed.error;
      // Rows are padded to whole bytes: at 1 bit, 9 samples take 2 bytes.
      EXPECT_EQ(packed.value.size(), packedRowBytes(width, bits) * 5);
      auto unpacked = unpackSamples(packed.value, width, 5, bits, SampleScale::Raw);
      ASSERT_TRUE(unpacked.ok()) << unpacked.error;
      EXPECT_EQ(unpacked.value, raw);
    }
  }
}

TEST(BitPacking, ScalesToBytesAndBack) {
  struct Case {
    int bits;
    Bytes packed;
    Bytes bytes;
  };
  // Scaling spreads a depth over 0 to 255: 2-bit values are multiplied by 85 and 4-bit values by
  // 17, so 8 becomes 136. At 16 bits the high byte is kept.
  const Case cases[] = {
      {1, {0b10100000}, {255, 0, 255}},
      {2, {0b00011011}, {0, 85, 170, 255}},
      {4, {0x0F, 0x80}, {0, 255, 136}},
      {8, {7, 200}, {7, 200}},
      {16, {0x12, 0x34, 0xFF, 0x00}, {0x12, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    const int width = static_cast<int>(c.bytes.size());
    auto unpacked = unpackSamples(c.packed, width, 1, c.bits, SampleScale::ToByte);
    ASSERT_TRUE(unpacked.ok());
    EXPECT_EQ(unpacked.value, c.bytes);
    auto repacked = packSamples(c.bytes, width, 1, c.bits, SampleScale::ToByte);
    ASSERT_TRUE(repacked.ok());
    // The low byte is lost at 16 bits: 0x1234 becomes 0x12 and cannot be restored.
    if (c.bits != 16) {
      EXPECT_EQ(repacked.value, c.packed);
    }
  }
}

TEST(BitPacking, RefusesBadInput) {
  EXPECT_FALSE(unpackSamples(Bytes(3), 8, 4, 8, SampleScale::Raw).ok());  // too short
  EXPECT_FALSE(unpackSamples(Bytes(8), 8, 1, 3, SampleScale::Raw).ok());  // depth
  EXPECT_FALSE(unpackSamples(Bytes(8), 0, 1, 8, SampleScale::Raw).ok());
  EXPECT_FALSE(packSamples(Bytes{4}, 1, 1, 2, SampleScale::Raw).ok());  // 4 does not fit 2 bits
  // 2^60 samples must be refused by the size check, before any memory is asked for.
  EXPECT_FALSE(unpackSamples(Bytes(8), 1 << 30, 1 << 30, 8, SampleScale::Raw).ok());
}

TEST(BitPacking, GrayAndBitsConvert) {
  BitImage bits;
  bits.width = 10;
  bits.height = 2;
  // Two bytes per row, with the 6 padding bits zero, so the bytes can be compared whole after the
  // round trip.
  bits.bits = {0b10110000, 0b01000000, 0xFF, 0xC0};
  PixelImage gray = bitsToGray(bits);
  ASSERT_TRUE(gray.valid());
  EXPECT_EQ(gray.samples[0], 255);
  EXPECT_EQ(gray.samples[1], 0);
  EXPECT_EQ(gray.samples[9], 255);
  BitImage back = grayToBits(gray);
  ASSERT_TRUE(back.valid());
  EXPECT_EQ(back.bits, bits.bits);

  PixelImage rgb;
  rgb.width = 1;
  rgb.height = 1;
  rgb.model = PixelModel::Rgb;
  rgb.components = 3;
  rgb.samples = {1, 2, 3};
  // Only gray input converts; for RGB the result is an invalid image.
  EXPECT_FALSE(grayToBits(rgb).valid());
}

}  // namespace
}  // namespace pdfopt
