// The pipeline's use of the codecs (scaled JPEG decoding, G4 bit convention) and the resamplers.
#include "TestImages.h"
#include "images/ImageCodecs.h"
#include "images/RowResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace pdfopt;

namespace {

ByteView view(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(ImageCodecs, JpegDecodeMayScaleButNotBelowTheMinimum) {
  auto jpeg = encodeJpegImage(testpdf::photo(800, 600, 3), 80);
  ASSERT_TRUE(jpeg);
  auto scaled = decodeJpegImage(jpeg->data, 190, 140);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->width, 200);  // 1/4 is the largest reduction that stays at or above 190x140
  EXPECT_EQ(scaled->height, 150);
  auto full = decodeJpegImage(jpeg->data, 500, 500);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->width, 800);
  EXPECT_FALSE(decodeJpegImage(std::string(500, '\x55')));
}

TEST(ImageCodecs, G4KeepsTheSampleBits) {
  // Bits go in as the image stores them and come back the same through the PDF decoder's defaults.
  PixelImage page = testpdf::scan(600, 400);
  std::string packed(75 * 400, '\0');
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 600; ++x)
      if (page.samples[y * 600 + x]) packed[y * 75 + x / 8] |= static_cast<char>(0x80 >> (x % 8));
  auto g4 = ccittG4Compress(view(packed), 600, 400);
  ASSERT_TRUE(g4);
  CcittParams params;
  params.k = -1;
  params.columns = 600;
  params.rows = 400;
  auto back = decodeCcittImage(*g4, params, 600, 400);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->samples, page.samples);
  EXPECT_FALSE(ccittG4Compress(view(packed).first(10), 600, 400));
  EXPECT_FALSE(decodeCcittImage(*g4, params, 601, 400));  // /Columns must match the image
}

TEST(RowResampler, AreaAveragesBlocks) {
  PixelImage image;
  image.width = 4;
  image.height = 2;
  image.components = 1;
  image.samples = {0, 100, 200, 200, 50, 50, 0, 40};
  PixelImage half = resampleArea(image, 2, 1);
  EXPECT_EQ(half.samples, (std::vector<uint8_t>{50, 110}));

  PixelImage flat = testpdf::photo(30, 20, 3);
  std::fill(flat.samples.begin(), flat.samples.end(), 77);
  PixelImage odd = resampleArea(flat, 7, 13);  // fractional boxes
  for (uint8_t v : odd.samples) EXPECT_EQ(v, 77);
}

TEST(RowResampler, NearestKeepsOnlyExistingValues) {
  PixelImage indexed;
  indexed.width = 9;
  indexed.height = 9;
  indexed.components = 1;
  indexed.model = PixelModel::Indexed;
  for (int i = 0; i < 81; ++i) indexed.samples.push_back(static_cast<uint8_t>(i % 3 == 0 ? 7 : 2));
  PixelImage small = resampleNearest(indexed, 4, 3);
  EXPECT_EQ(small.samples.size(), 12u);
  for (uint8_t v : small.samples) EXPECT_TRUE(v == 7 || v == 2);
}

TEST(RowResampler, RowsPushedOneByOneGiveTheWholeResultOnlyAtTheEnd) {
  PixelImage source = testpdf::photo(101, 67, 3);
  for (ResampleMode mode : {ResampleMode::Area, ResampleMode::Nearest}) {
    RowResampler resampler(source, 40, 29, mode);
    for (int y = 0; y + 1 < source.height; ++y) resampler.push(source.samples.data() + source.rowBytes() * y);
    EXPECT_FALSE(resampler.complete());
    resampler.push(source.samples.data() + source.rowBytes() * (source.height - 1));
    ASSERT_TRUE(resampler.complete());
    PixelImage out = resampler.take();
    ASSERT_TRUE(out.valid());
    EXPECT_EQ(out.width, 40);
    EXPECT_EQ(out.height, 29);
    // The result holds its own samples only, not room for the source's.
    EXPECT_LT(out.samples.capacity(), source.samples.size());
  }
  RowResampler partial(source, 40, 29, ResampleMode::Area);
  partial.push(source.samples.data());
  EXPECT_FALSE(partial.take().valid());  // data that stops early gives no image
}

}  // namespace
