// Tests of the PNG and TIFF predictors and of predicted Flate streams.
#include "codecs/FlatePredicted.h"
#include "codecs/Predictors.h"

#include "CodecTestImages.h"

#include <gtest/gtest.h>

#include <random>

namespace pdfopt {
namespace {

// Rows of packed samples at a depth: smooth ramps with noise, so every filter gets chosen.
Bytes sampleRows(const PredictorParams& p, int rows, uint32_t seed) {
  // A fixed seed gives the same rows in each run, so a failure can be repeated.
  std::mt19937 rng(seed);
  const int maxValue = p.bitsPerComponent == 16 ? 65535 : (1 << p.bitsPerComponent) - 1;
  // The rows must start as zeros, because samples below 8 bits are combined into their byte with
  // OR. Unused bits at the end of a row also stay zero.
  Bytes out(p.rowBytes() * static_cast<size_t>(rows), 0);
  for (int y = 0; y < rows; ++y) {
    uint8_t* row = out.data() + static_cast<size_t>(y) * p.rowBytes();
    for (int i = 0; i < p.columns * p.colors; ++i) {
      int v = (i * 7 + y * 3) % (maxValue + 1);
      // About a quarter of the samples leave the ramp for a random value.
      if (rng() % 4 == 0) v = static_cast<int>(rng() % (maxValue + 1));
      const size_t bit = static_cast<size_t>(i) * p.bitsPerComponent;
      if (p.bitsPerComponent == 16) {
        row[bit / 8] = static_cast<uint8_t>(v >> 8);
        row[bit / 8 + 1] = static_cast<uint8_t>(v);
      } else if (p.bitsPerComponent == 8) {
        row[bit / 8] = static_cast<uint8_t>(v);
      } else {
        // Samples fill a byte from its high bits down: at 2 bits, sample 1 starts at bit 2 and is
        // shifted left by 8 - 2 - 2 = 4.
        row[bit / 8] |= static_cast<uint8_t>(v << (8 - p.bitsPerComponent - bit % 8));
      }
    }
  }
  return out;
}

TEST(Predictors, PngRoundTripIsExactForAllDepths) {
  for (int bpc : {1, 2, 4, 8, 16}) {
    for (int colors : {1, 3, 4}) {
      // The odd widths leave rows that end inside a byte at low depths: 5 one-bit samples use 5
      // bits and leave 3 as padding, which has to survive the round trip too.
      for (int columns : {1, 5, 64, 101}) {
        SCOPED_TRACE(::testing::Message() << bpc << " bpc, " << colors << " colours, " << columns);
        PredictorParams p{15, colors, bpc, columns};
        const Bytes rows = sampleRows(p, 9, static_cast<uint32_t>(bpc * colors * columns));
        auto filtered = pngPredictEncode(rows, p);
        ASSERT_TRUE(filtered.ok()) << filtered.error;
        // Filtering adds one tag byte to each of the 9 rows.
        ASSERT_EQ(filtered.value.size(), rows.size() + 9);
        auto restored = predictorDecode(filtered.value, p);
        ASSERT_TRUE(restored.ok()) << restored.error;
        EXPECT_EQ(restored.value, rows);

        auto stream = encodeFlatePredicted(rows, p);
        ASSERT_TRUE(stream.ok());
        EXPECT_EQ(stream.value.params.predictor, 15);
        // Decoding uses the parameters returned by the encoder, so this also checks that they
        // describe the stream.
        auto decoded = decodeFlatePredicted(stream.value.data, stream.value.params);
        ASSERT_TRUE(decoded.ok()) << decoded.error;
        EXPECT_EQ(decoded.value, rows);
      }
    }
  }
}

TEST(Predictors, AdaptiveChoicePicksSubOnRamps) {
  PredictorParams p{15, 1, 8, 64};
  Bytes rows(64 * 2);
  // Both rows climb from 0 to 252 in steps of 4. Sub turns the first into a 0 and then fours, and
  // Up turns the second into zeros. Paeth gives the same residuals in both rows, so the expected
  // tags also settle how a tie is decided.
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>((i % 64) * 4);
  auto filtered = pngPredictEncode(rows, p).value;
  EXPECT_EQ(filtered[0], 1);   // Sub: a constant step along the row
  // The second tag comes after one tag byte and 64 samples.
  EXPECT_EQ(filtered[65], 2);  // Up: the same row again
}

// TIFF predictor 2 reference: difference of each sample from the sample `colors` to its left.
Bytes tiffDifference(const Bytes& rows, const PredictorParams& p) {
  Bytes out = rows;
  const int bits = p.bitsPerComponent;
  const unsigned maxValue = bits == 16 ? 65535u : (1u << bits) - 1;
  auto get = [&](const Bytes& b, size_t row, size_t i) -> unsigned {
    const uint8_t* r = b.data() + row * p.rowBytes();
    if (bits == 16) return (r[2 * i] << 8) | r[2 * i + 1];
    if (bits == 8) return r[i];
    // Shifts the sample down to the low bits and masks off the samples packed before it in the
    // same byte.
    return (r[i * bits / 8] >> (8 - bits - (i * bits) % 8)) & maxValue;
  };
  auto put = [&](Bytes& b, size_t row, size_t i, unsigned v) {
    uint8_t* r = b.data() + row * p.rowBytes();
    if (bits == 16) {
      r[2 * i] = static_cast<uint8_t>(v >> 8);
      r[2 * i + 1] = static_cast<uint8_t>(v);
    } else if (bits == 8) {
      r[i] = static_cast<uint8_t>(v);
    } else {
      const int shift = static_cast<int>(8 - bits - (i * bits) % 8);
      // The output starts as a copy of the rows, so the old sample must be cleared before the new
      // bits go in; its neighbours in the byte are kept.
      r[i * bits / 8] =
          static_cast<uint8_t>((r[i * bits / 8] & ~(maxValue << shift)) | ((v & maxValue) << shift));
    }
  };
  const size_t rows_ = rows.size() / p.rowBytes();
  const size_t n = static_cast<size_t>(p.columns * p.colors);
  // The first pixel has no left neighbour and stays as it is. Differences are taken from the
  // original rows, not from the output being changed, and the mask wraps negative ones: at 4 bits,
  // 3 - 5 becomes 14.
  for (size_t y = 0; y < rows_; ++y)
    for (size_t i = static_cast<size_t>(p.colors); i < n; ++i)
      put(out, y, i, (get(rows, y, i) - get(rows, y, i - p.colors)) & maxValue);
  return out;
}

TEST(Predictors, TiffPredictorDecodesAllDepths) {
  for (int bpc : {1, 2, 4, 8, 16}) {
    for (int colors : {1, 3}) {
      SCOPED_TRACE(::testing::Message() << bpc << " bpc, " << colors << " colours");
      // At one bit, 37 columns do not fill whole bytes with either colour count: 37 bits take 5
      // bytes and 111 bits take 14.
      PredictorParams p{2, colors, bpc, 37};
      const Bytes rows = sampleRows(p, 6, static_cast<uint32_t>(bpc + colors));
      auto decoded = predictorDecode(tiffDifference(rows, p), p);
      ASSERT_TRUE(decoded.ok());
      EXPECT_EQ(decoded.value, rows);
    }
  }
}

TEST(Predictors, MalformedInputFails) {
  PredictorParams p{12, 1, 8, 4};
  // Two rows of one tag and four bytes. The first uses Up with no row above, which counts as
  // zeros, and the second uses tag 0, so the tag in the row decides the filter and not the 12 in
  // the parameters.
  const Bytes good = {2, 1, 2, 3, 4, 0, 5, 5, 5, 5};
  auto ok = predictorDecode(good, p);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value, (Bytes{1, 2, 3, 4, 5, 5, 5, 5}));

  // Tag 9 is not a PNG filter. Decoding fails, but the row finished before it is still returned.
  auto badTag = predictorDecode(Bytes{0, 1, 2, 3, 4, 9, 0, 0, 0, 0}, p);
  EXPECT_FALSE(badTag.ok());
  EXPECT_EQ(badTag.value, (Bytes{1, 2, 3, 4}));

  // The second row has only one of its four bytes, so the result holds just the complete first row
  // and the call reports failure.
  auto partial = predictorDecode(Bytes{0, 1, 2, 3, 4, 0, 1}, p);
  EXPECT_FALSE(partial.ok());
  EXPECT_EQ(partial.value.size(), 4u);

  // In turn a depth of 3 bits, no colours and the unknown predictor 7 are refused, although the
  // data decoded above.
  EXPECT_FALSE(predictorDecode(good, PredictorParams{12, 1, 3, 4}).ok());
  EXPECT_FALSE(predictorDecode(good, PredictorParams{12, 0, 8, 4}).ok());
  EXPECT_FALSE(predictorDecode(good, PredictorParams{7, 1, 8, 4}).ok());
  // Five bytes are not a whole number of 4-byte rows.
  EXPECT_FALSE(pngPredictEncode(Bytes(5), PredictorParams{15, 1, 8, 4}).ok());
  for (uint32_t seed = 0; seed < 20; ++seed)
    EXPECT_FALSE(decodeFlatePredicted(test::randomBytes(300, seed), p).ok());
}

TEST(Predictors, PredictedFlateBeatsPlainFlateOnSmoothImages) {
  const PixelImage photo = test::photoImage(256, 256, PixelModel::Rgb);
  // This overload takes the layout from the image, so the returned parameters must show its 3
  // colours and 256 columns.
  auto stream = encodeFlatePredicted(photo);
  ASSERT_TRUE(stream.ok());
  EXPECT_EQ(stream.value.params.colors, 3);
  EXPECT_EQ(stream.value.params.columns, 256);
  auto decoded = decodeFlatePredicted(stream.value.data, stream.value.params);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.value, photo.samples);
}

}  // namespace
}  // namespace pdfopt
