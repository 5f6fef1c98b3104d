// Tests of JBIG2 decoding on embedded streams built at test time: a page holding an immediate
// lossless generic region coded with MMR, whose data our Group 4 encoder makes.
#include "codecs/CcittFax.h"
#include "codecs/Jbig2.h"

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

TEST(Jbig2, DecodesGenericRegionsToPdfPolarity) {
  const BitImage images[] = {test::scanImage(640, 200), test::scanImage(33, 17, 4)};
  for (const auto& image : images) {
    for (bool endOfPage : {true, false}) {
      SCOPED_TRACE(::testing::Message() << image.width << " wide, end of page " << endOfPage);
      auto decoded = decodeJbig2(embeddedStream(image, endOfPage));
      ASSERT_TRUE(decoded.ok()) << decoded.error;
      ASSERT_EQ(decoded.value.width, image.width);
      ASSERT_EQ(decoded.value.height, image.height);
      for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
          ASSERT_EQ(decoded.value.bit(x, y), image.bit(x, y)) << x << "," << y;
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

}  // namespace
}  // namespace pdfopt
