// Encoders, decoders and resamplers of the image pipeline, checked against independent decoders
// (qpdf for Flate predictors, libjpeg for the quality tables) and exact expectations.
#include "TestPdf.h"
#include "images/ImageCodecs.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <cmath>
#include <cstdlib>

using namespace pdfopt;

namespace {

// Runs the codecs and resamplers on generated pixels and compares the result with the input or
// with values worked out by hand. Lossy JPEG output is judged by the mean error per sample, while
// Flate data must match byte for byte after qpdf has decoded it. The tests share no state; each
// builds its own images.
double meanAbsError(const PixelImage& a, const PixelImage& b) {
  // Different sizes or no samples give a huge error, so a comparison against a tolerance fails
  // instead of reading past the end or dividing by zero.
  if (a.samples.size() != b.samples.size() || a.samples.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.samples.size(); ++i) sum += std::abs(int(a.samples[i]) - int(b.samples[i]));
  return sum / a.samples.size();
}

TEST(ImageCodecs, JpegRoundTripKeepsEveryModel) {
  for (int components : {1, 3, 4}) {
    SCOPED_TRACE(components);
    PixelImage source = testpdf::photo(97, 61, components);
    auto jpeg = encodeJpeg(source, 90);
    ASSERT_TRUE(jpeg);
    auto back = decodeJpeg(*jpeg);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 97);
    EXPECT_EQ(back->height, 61);
    EXPECT_EQ(back->components, components);
    // CMYK samples come back as they went in: no inversion on the way.
    EXPECT_LT(meanAbsError(source, *back), 4.0);
  }
}

TEST(ImageCodecs, QualityEstimateFindsTheEncodingQuality) {
  PixelImage source = testpdf::photo(64, 64, 3);
  for (int quality : {10, 30, 50, 75, 85, 95}) {
    SCOPED_TRACE(quality);
    auto jpeg = encodeJpeg(source, quality);
    ASSERT_TRUE(jpeg);
    EXPECT_NEAR(estimateJpegQuality(*jpeg), quality, 2);
  }
  EXPECT_EQ(estimateJpegQuality("not a jpeg"), -1);
  // A start marker and a quantization table marker, cut off inside the table's length field. The
  // explicit 5 keeps the final zero byte, which would otherwise end the C string.
  EXPECT_EQ(estimateJpegQuality(std::string("\xFF\xD8\xFF\xDB\x00", 5)), -1);
}

TEST(ImageCodecs, JpegDecodeMayScaleButNotBelowTheMinimum) {
  auto jpeg = encodeJpeg(testpdf::photo(800, 600, 3), 80);
  ASSERT_TRUE(jpeg);
  auto scaled = decodeJpeg(*jpeg, 190, 140);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->width, 200);  // 1/4 is the largest reduction that stays at or above 190x140
  EXPECT_EQ(scaled->height, 150);
  // Half size would be 400x300, already below the minimum, so no reduction is allowed.
  auto full = decodeJpeg(*jpeg, 500, 500);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->width, 800);
}

TEST(ImageCodecs, CorruptJpegFailsWithoutCrashing) {
  auto jpeg = encodeJpeg(testpdf::photo(64, 64, 3), 80);
  ASSERT_TRUE(jpeg);
  for (size_t cut : {size_t{3}, size_t{100}, jpeg->size() / 2}) {
    auto result = decodeJpeg(jpeg->substr(0, cut));
    if (result) {
      EXPECT_TRUE(result->valid());  // libjpeg pads a truncated scan; it must stay whole
    }
  }
  EXPECT_FALSE(decodeJpeg(std::string(500, '\x55')));
}

// qpdf's own Flate decoder undoes the predictors: the data must come back byte for byte.
TEST(ImageCodecs, PngPredictedFlateDecodesWithQpdf) {
  struct Case {
    // Depths below 8 bits pack several pixels into a byte and 16 bits spreads a sample over two,
    // so the predictor's distance to the pixel on the left differs between the cases.
    int colors, bpc, columns;
  } cases[] = {{1, 8, 33}, {3, 8, 17}, {4, 8, 9}, {1, 1, 45}, {1, 4, 13}, {1, 2, 7}, {3, 16, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colors << "x" << c.bpc);
    const int rows = 11;
    // Rows are padded to whole bytes: 45 one-bit columns take (45 + 7) / 8 = 6 bytes.
    const size_t rowBytes = (static_cast<size_t>(c.columns) * c.colors * c.bpc + 7) / 8;
    std::string packed(rowBytes * rows, '\0');
    // The pattern also fills the padding bits at the end of a row, so the final comparison covers
    // them too.
    for (size_t i = 0; i < packed.size(); ++i)
      packed[i] = static_cast<char>((i * 37 + i / rowBytes * 11) & 0xFF);
    std::string encoded = deflateBytes(pngPredict(packed, c.columns, c.colors, c.bpc, rows));
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle stream = pdf.newStream(encoded);
    stream.getDict().replaceKey("/Filter", QPDFObjectHandle::newName("/FlateDecode"));
    // The decoder derives its row length from these entries, so they must repeat the values given
    // to pngPredict.
    QPDFObjectHandle parms = QPDFObjectHandle::parse("<< /Predictor 15 /Colors " + std::to_string(c.colors) +
                                                     " /BitsPerComponent " + std::to_string(c.bpc) +
                                                     " /Columns " + std::to_string(c.columns) + " >>");
    stream.getDict().replaceKey("/DecodeParms", parms);
    auto decoded = stream.getStreamData(qpdf_dl_generalized);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded->getBuffer()), decoded->getSize()), packed);
  }
}

TEST(ImageCodecs, G4ShrinksABitonalPageAndRejectsShortInput) {
  PixelImage page = testpdf::scan(1000, 700);
  std::string packed((1000 + 7) / 8 * 700, '\0');
  // Packs a set bit for black, leftmost pixel in the high bit: x = 10 sets 0x80 >> 2 = 0x20 in
  // byte 1 of its 125-byte row.
  for (int y = 0; y < 700; ++y)
    for (int x = 0; x < 1000; ++x)
      if (page.samples[y * 1000 + x] == 0) packed[y * 125 + x / 8] |= static_cast<char>(0x80 >> (x % 8));
  auto g4 = encodeG4(packed, 1000, 700);
  ASSERT_TRUE(g4);
  EXPECT_LT(g4->size(), packed.size() / 4);
  EXPECT_FALSE(encodeG4(packed.substr(0, 10), 1000, 700));
}

TEST(ImageCodecs, AreaResamplingAveragesBlocks) {
  PixelImage image;
  image.width = 4;
  image.height = 2;
  image.components = 1;
  // Two rows of four. The left 2x2 block averages (0 + 100 + 50 + 50) / 4 = 50, the right one (200
  // + 200 + 0 + 40) / 4 = 110.
  image.samples = {0, 100, 200, 200, 50, 50, 0, 40};
  PixelImage half = resampleArea(image, 2, 1);
  EXPECT_EQ(half.samples, (std::vector<uint8_t>{50, 110}));

  PixelImage flat = testpdf::photo(30, 20, 3);
  std::fill(flat.samples.begin(), flat.samples.end(), 77);
  PixelImage odd = resampleArea(flat, 7, 13);  // fractional boxes
  for (uint8_t v : odd.samples) EXPECT_EQ(v, 77);
}

TEST(ImageCodecs, NearestResamplingKeepsOnlyExistingValues) {
  PixelImage indexed;
  indexed.width = 9;
  indexed.height = 9;
  indexed.components = 1;
  indexed.model = PixelModel::Indexed;
  // The samples are palette indexes, so a blend of 7 and 2 would name an unrelated entry; the
  // result may hold these two values only.
  for (int i = 0; i < 81; ++i) indexed.samples.push_back(static_cast<uint8_t>(i % 3 == 0 ? 7 : 2));
  PixelImage small = resampleNearest(indexed, 4, 3);
  EXPECT_EQ(small.samples.size(), 12u);
  for (uint8_t v : small.samples) EXPECT_TRUE(v == 7 || v == 2);
}

}  // namespace
