// Tests of JBIG2 decoding on embedded streams built at test time (a page holding an immediate
// lossless generic region coded with MMR, whose data our Group 4 encoder makes), and of our
// arithmetic-coded encoder, checked by decoding its streams with jbig2dec.
#include "codecs/CcittFax.h"
#include "codecs/Jbig2.h"
#include "codecs/Jbig2Encoder.h"

#include "CodecTestImages.h"

#include <gtest/gtest.h>

namespace pdfopt {
namespace {

void put32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// A segment header (one-byte page association, no referred-to segments) and its data.
void segment(Bytes& out, uint32_t number, uint8_t type, const Bytes& data, uint8_t page = 1) {
  put32(out, number);
  out.push_back(type);
  out.push_back(0);  // no referred-to segments
  out.push_back(page);
  put32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

Bytes embeddedStream(const BitImage& image, bool endOfPage) {
  Bytes pageInfo;
  put32(pageInfo, static_cast<uint32_t>(image.width));
  put32(pageInfo, static_cast<uint32_t>(image.height));
  put32(pageInfo, 0);  // resolution unknown
  put32(pageInfo, 0);
  pageInfo.push_back(0);  // flags: default pixel 0 (white), OR
  pageInfo.push_back(0);  // no striping
  pageInfo.push_back(0);

  Bytes region;
  put32(region, static_cast<uint32_t>(image.width));
  put32(region, static_cast<uint32_t>(image.height));
  put32(region, 0);  // at the origin
  put32(region, 0);
  region.push_back(0);  // combination operator OR
  region.push_back(1);  // generic region flags: MMR
  const Bytes mmr = encodeCcittG4(image).value.data;
  region.insert(region.end(), mmr.begin(), mmr.end());

  Bytes stream;
  segment(stream, 0, 48, pageInfo);
  segment(stream, 1, 39, region);  // immediate lossless generic region
  if (endOfPage) segment(stream, 2, 49, {});
  return stream;
}

// Compares the image's own columns; the bits after the last one do not count.
void expectSameBits(const BitImage& decoded, const BitImage& image) {
  ASSERT_EQ(decoded.width, image.width);
  ASSERT_EQ(decoded.height, image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) ASSERT_EQ(decoded.bit(x, y), image.bit(x, y)) << x << "," << y;
}

TEST(Jbig2, DecodesGenericRegionsToPdfPolarity) {
  const BitImage images[] = {test::scanImage(640, 200), test::scanImage(33, 17, 4)};
  for (const auto& image : images) {
    for (bool endOfPage : {true, false}) {
      SCOPED_TRACE(::testing::Message() << image.width << " wide, end of page " << endOfPage);
      auto decoded = decodeJbig2(embeddedStream(image, endOfPage));
      ASSERT_TRUE(decoded.ok()) << decoded.error;
      expectSameBits(decoded.value, image);
    }
  }
}

TEST(Jbig2, AcceptsGlobals) {
  const BitImage image = test::scanImage(120, 40);
  Bytes globals;  // a page-independent extension segment (a comment), as a globals stream may hold
  segment(globals, 0, 62, {0x20, 0, 0, 0, 'a', 0, 'b', 0, 0}, 0);
  auto decoded = decodeJbig2(embeddedStream(image, true), globals);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(decoded.value.bits, decodeJbig2(embeddedStream(image, true)).value.bits);
}

TEST(Jbig2, MalformedInputFailsWithoutCrashing) {
  const Bytes good = embeddedStream(test::scanImage(300, 100), true);
  EXPECT_FALSE(decodeJbig2(Bytes{}).ok());
  Bytes pageless;
  segment(pageless, 0, 49, {});
  EXPECT_FALSE(decodeJbig2(pageless).ok());
  for (uint32_t seed = 0; seed < 10; ++seed) {  // damaged globals: an error, or unused
    auto result = decodeJbig2(good, test::randomBytes(64, seed));
    if (result.ok()) {
      EXPECT_TRUE(result.value.valid());
    }
  }

  for (size_t cut : {size_t{5}, size_t{30}, good.size() / 2}) {
    auto result = decodeJbig2(ByteView(good.data(), cut));
    if (result.ok()) {
      EXPECT_TRUE(result.value.valid());
    }
  }
  for (uint32_t seed = 0; seed < 40; ++seed) {
    Bytes noisy = good;
    const Bytes noise = test::randomBytes(8, seed);
    std::copy(noise.begin(), noise.end(), noisy.begin() + static_cast<long>(seed * 11 % (good.size() - 8)));
    auto result = decodeJbig2(noisy);
    if (result.ok()) {
      EXPECT_TRUE(result.value.valid());
    }
    EXPECT_FALSE(decodeJbig2(test::randomBytes(500, seed)).ok());
  }

  Bytes huge = good;  // a page of 2^24 x 2^24 pixels
  huge[11] = 0x01;
  huge[12] = huge[13] = huge[14] = 0;
  huge[15] = 0x01;
  huge[16] = huge[17] = huge[18] = 0;
  EXPECT_FALSE(decodeJbig2(huge).ok());
}

BitImage filledBits(int width, int height, uint8_t value) {
  BitImage image;
  image.width = width;
  image.height = height;
  image.bits.assign(image.rowBytes() * static_cast<size_t>(height), value);
  return image;
}

// Random pixels: the arithmetic coder's worst case, with a carry into its output every few bytes.
BitImage noise(int width, int height, uint32_t seed) {
  BitImage image = filledBits(width, height, 0);
  image.bits = test::randomBytes(image.bits.size(), seed);
  return image;
}

TEST(Jbig2, GenericEncoderRoundTripsThroughJbig2dec) {
  BitImage rowsRepeat = test::scanImage(500, 90);  // runs of equal rows take the typical-row path
  for (int y = 1; y < rowsRepeat.height; y += 3)
    std::copy_n(rowsRepeat.bits.begin() + static_cast<long>((y - 1) * rowsRepeat.rowBytes()),
                rowsRepeat.rowBytes(),
                rowsRepeat.bits.begin() + static_cast<long>(y * rowsRepeat.rowBytes()));
  // The bits after the last column are set: black in the PDF's polarity, they must not leak in.
  BitImage padded = filledBits(13, 9, 0x00);
  const BitImage images[] = {test::scanImage(1728, 120),
                             test::scanImage(13, 40),
                             rowsRepeat,
                             padded,
                             filledBits(1, 1, 0x00),
                             filledBits(1, 7, 0xFF),
                             filledBits(3, 2, 0x55),
                             filledBits(9, 5, 0xFF),
                             filledBits(64, 64, 0x00),
                             noise(301, 77, 3),
                             noise(8, 300, 4),
                             noise(2, 2, 5)};
  for (const auto& image : images) {
    SCOPED_TRACE(::testing::Message() << image.width << "x" << image.height);
    auto encoded = encodeJbig2Generic(image);
    ASSERT_TRUE(encoded.ok()) << encoded.error;
    auto decoded = decodeJbig2(encoded.value);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    expectSameBits(decoded.value, image);
  }
  EXPECT_FALSE(encodeJbig2Generic(BitImage{}).ok());
}

TEST(Jbig2, GenericEncoderBeatsGroupFourOnText) {
  const BitImage page = test::scanImage(2480, 600);
  const size_t jbig2 = encodeJbig2Generic(page).value.size();
  const size_t g4 = encodeCcittG4(page).value.data.size();
  EXPECT_LT(jbig2, g4);
  // A blank page is a header and a few bytes.
  EXPECT_LT(encodeJbig2Generic(filledBits(2480, 3508, 0xFF)).value.size(), 100u);
}

}  // namespace
}  // namespace pdfopt
