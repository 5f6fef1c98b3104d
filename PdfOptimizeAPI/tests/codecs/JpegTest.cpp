// Tests of JPEG encoding, decoding and quality estimation.
#include "codecs/JpegDecoder.h"
#include "codecs/JpegEncoder.h"
#include "codecs/JpegQuality.h"

#include "CodecTestImages.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pdfopt {
namespace {

// Encodes test images as JPEG and checks the pixels, header fields, quality estimates and embedded
// profile read back from them. JPEG is lossy, so pixel checks bound the mean absolute difference
// per sample, and that measure returns a huge value for empty or unequally sized buffers to make
// an upper bound fail. Chroma sampling is read straight from the frame header, independently of
// the decoder under test. The last test feeds in truncated, altered and random data.
double meanError(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return sum / static_cast<double>(a.size());
}

// The horizontal and vertical sampling factors of each component, from the frame header.
std::vector<std::pair<int, int>> samplingFactors(const Bytes& jpeg) {
  // The walk starts after the two-byte SOI marker. A segment is 0xFF, a marker byte and a
  // big-endian length that counts itself but not the marker, hence the step of 2 + length.
  for (size_t pos = 2; pos + 4 < jpeg.size();) {
    const uint8_t marker = jpeg[pos + 1];
    const size_t length = (jpeg[pos + 2] << 8) | jpeg[pos + 3];
    // These are the baseline, extended sequential and progressive frame headers, which share one
    // layout.
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      std::vector<std::pair<int, int>> factors;
      // The component count follows the marker, length, precision, height and width, at offset 9.
      // Three bytes per component come next (id, sampling factors, table number), so the factors
      // of component c are at 11 + 3 * c.
      for (int c = 0; c < jpeg[pos + 9]; ++c) {
        const uint8_t f = jpeg[pos + 11 + 3 * static_cast<size_t>(c)];
        // The high four bits are the horizontal factor and the low four the vertical one: 0x21
        // gives 2 and 1.
        factors.emplace_back(f >> 4, f & 15);
      }
      return factors;
    }
    pos += 2 + length;
  }
  // Without a frame header the list is empty, which matches none of the expected factors.
  return {};
}

TEST(Jpeg, RoundTripsEachModelWithinTolerance) {
  struct Case {
    PixelModel model;
    int quality;
    // The limit is a mean difference in 8-bit sample steps, and it widens as the quality falls.
    // Quality 0 is a legal setting and has the loosest limit.
    double maxError;
  };
  const Case cases[] = {
      {PixelModel::Gray, 50, 4},  {PixelModel::Gray, 95, 1.5}, {PixelModel::Rgb, 50, 5},
      {PixelModel::Rgb, 90, 2.5}, {PixelModel::Cmyk, 75, 4},   {PixelModel::Rgb, 0, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.model) << " at " << c.quality);
    const PixelImage source = test::photoImage(203, 157, c.model);
    auto encoded = encodeJpeg(source, c.quality);
    ASSERT_TRUE(encoded.ok()) << encoded.error;
    EXPECT_EQ(encoded.value.needsInvertedDecode, c.model == PixelModel::Cmyk);
    auto decoded = decodeJpeg(encoded.value.data);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    const PixelImage& image = decoded.value.image;
    EXPECT_EQ(image.width, 203);
    EXPECT_EQ(image.height, 157);
    EXPECT_EQ(image.model, c.model);
    Bytes expected = source.samples;
    // The decoder returns CMYK as stored, which is inverted, so the expected values are inverted
    // too: an ink value of 40 comes back near 215.
    if (c.model == PixelModel::Cmyk)
      for (auto& v : expected) v = static_cast<uint8_t>(255 - v);
    EXPECT_LT(meanError(image.samples, expected), c.maxError);
  }
}

TEST(Jpeg, SubsamplesChromaBelowQualityNinety) {
  const PixelImage rgb = test::photoImage(64, 64, PixelModel::Rgb);
  using Factors = std::vector<std::pair<int, int>>;
  // Factors of 2 by 2 for luma against 1 by 1 for chroma mean one chroma sample per four pixels.
  // 89 and 90 lie on either side of the switch to full chroma.
  EXPECT_EQ(samplingFactors(encodeJpeg(rgb, 89).value.data), (Factors{{2, 2}, {1, 1}, {1, 1}}));
  EXPECT_EQ(samplingFactors(encodeJpeg(rgb, 90).value.data), (Factors{{1, 1}, {1, 1}, {1, 1}}));
  // CMYK keeps all four components at full size even at quality 50.
  EXPECT_EQ(samplingFactors(encodeJpeg(test::photoImage(64, 64, PixelModel::Cmyk), 50).value.data),
            (Factors{{1, 1}, {1, 1}, {1, 1}, {1, 1}}));
  // Full chroma on request at any quality; gray has one component either way.
  for (int quality : {30, 75, 89}) {
    auto full = encodeJpeg(rgb, quality, JpegScan::Sequential, JpegChroma::Full);
    ASSERT_TRUE(full.ok()) << full.error;
    EXPECT_EQ(samplingFactors(full.value.data), (Factors{{1, 1}, {1, 1}, {1, 1}}));
    // Full chroma stores four times as many chroma samples, so the file must come out larger than
    // the default at the same quality.
    EXPECT_GT(full.value.data.size(), encodeJpeg(rgb, quality).value.data.size());
  }
  EXPECT_EQ(samplingFactors(encodeJpeg(test::photoImage(64, 64, PixelModel::Gray), 50, JpegScan::Sequential,
                                       JpegChroma::Full)
                                .value.data),
            (Factors{{1, 1}}));
}

TEST(Jpeg, CmykIsStoredInvertedBehindAnAdobeMarker) {
  PixelImage cmyk;
  cmyk.width = 16;
  cmyk.height = 16;
  cmyk.model = PixelModel::Cmyk;
  cmyk.components = 4;
  // All 256 pixels have the same colour, so compression loss is tiny and the samples can be
  // checked to within 2.
  for (int i = 0; i < 256; ++i) cmyk.samples.insert(cmyk.samples.end(), {0, 255, 40, 200});
  auto encoded = encodeJpeg(cmyk, 95);
  ASSERT_TRUE(encoded.ok());
  EXPECT_TRUE(encoded.value.needsInvertedDecode);
  // The marker records transform 0, so the components must come back without the conversion that
  // the option asks for.
  auto decoded = decodeJpeg(encoded.value.data, JpegDecodeOptions{1});  // Adobe marker wins
  ASSERT_TRUE(decoded.ok());
  const JpegInfo& info = decoded.value.info;
  EXPECT_TRUE(info.adobeMarker);
  EXPECT_EQ(info.adobeTransform, 0);
  EXPECT_TRUE(info.adobeInverted);
  EXPECT_EQ(info.model, PixelModel::Cmyk);
  const Bytes& s = decoded.value.image.samples;
  // The four expected values are 255 minus the inputs 0, 255, 40 and 200.
  EXPECT_NEAR(s[0], 255, 2);
  EXPECT_NEAR(s[1], 0, 2);
  EXPECT_NEAR(s[2], 215, 2);
  EXPECT_NEAR(s[3], 55, 2);
}

TEST(Jpeg, QualityEstimateMatchesTheEncoderSetting) {
  for (PixelModel model : {PixelModel::Gray, PixelModel::Rgb, PixelModel::Cmyk}) {
    for (int quality : {10, 30, 50, 75, 95, 100}) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(model) << " at " << quality);
      auto encoded = encodeJpeg(test::photoImage(32, 32, model), quality);
      ASSERT_TRUE(encoded.ok());
      // The estimate is allowed to miss by 3, because it is derived from the rounded quantization
      // tables and not from a stored setting.
      EXPECT_NEAR(estimateJpegQuality(encoded.value.data), quality, 3);
    }
  }
  EXPECT_EQ(estimateJpegQuality(Bytes{}), -1);
  // A start marker followed directly by a scan header has no quantization table, so there is
  // nothing to estimate from and the result is -1.
  EXPECT_EQ(estimateJpegQuality(Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0, 2}), -1);
  for (uint32_t seed = 0; seed < 30; ++seed) {
    Bytes noise = test::randomBytes(300, seed);
    // A valid start marker takes the noise past the first check and into the segment parsing,
    // where the result must still be -1 or within 1 to 100.
    noise[0] = 0xFF;
    noise[1] = 0xD8;
    const int q = estimateJpegQuality(noise);
    EXPECT_TRUE(q == -1 || (q >= 1 && q <= 100));
  }
}

TEST(Jpeg, HeaderInfoAndScaledDecoding) {
  const PixelImage rgb = test::photoImage(101, 67, PixelModel::Rgb);
  auto progressive = encodeJpeg(rgb, 75, JpegScan::Progressive);
  ASSERT_TRUE(progressive.ok());
  auto info = readJpegInfo(progressive.value.data);
  ASSERT_TRUE(info.ok()) << info.error;
  EXPECT_EQ(info.value.width, 101);
  EXPECT_EQ(info.value.height, 67);
  EXPECT_EQ(info.value.components, 3);
  EXPECT_TRUE(info.value.progressive);
  EXPECT_FALSE(info.value.adobeMarker);
  // Without an Adobe marker the transform is reported as -1, which stays distinct from a stored 0.
  EXPECT_EQ(info.value.adobeTransform, -1);

  // Sides are scaled separately and rounded up: at 4 eighths, 101 by 67 becomes 51 by 34.
  for (int eighths : {1, 3, 4, 7}) {
    JpegDecodeOptions options;
    options.scaleEighths = eighths;
    auto scaled = decodeJpeg(progressive.value.data, options);
    ASSERT_TRUE(scaled.ok()) << scaled.error;
    EXPECT_EQ(scaled.value.image.width, scaledJpegSide(101, eighths));
    EXPECT_EQ(scaled.value.image.height, scaledJpegSide(67, eighths));
  }
  EXPECT_EQ(scaledJpegSide(101, 3), 38);  // 37.875 rounded up
  // One step below and one step above the range of 1 to 8 eighths; both are refused.
  for (int bad : {0, 9}) {
    JpegDecodeOptions badScale;
    badScale.scaleEighths = bad;
    EXPECT_FALSE(decodeJpeg(progressive.value.data, badScale).ok());
  }
}

TEST(Jpeg, ColorTransformZeroKeepsTheStoredComponents) {
  const PixelImage rgb = test::photoImage(32, 32, PixelModel::Rgb);
  // Quality 95 keeps full chroma, so the converted image stays close to the source and the large
  // error of the raw one comes from the missing colour conversion.
  const Bytes data = encodeJpeg(rgb, 95).value.data;
  auto converted = decodeJpeg(data);
  auto raw = decodeJpeg(data, JpegDecodeOptions{0});
  ASSERT_TRUE(converted.ok() && raw.ok());
  EXPECT_LT(meanError(converted.value.image.samples, rgb.samples), 2);
  EXPECT_GT(meanError(raw.value.image.samples, rgb.samples), 10);  // YCbCr values, unconverted
}

TEST(Jpeg, ReadsAnIccProfileSplitOverMarkers) {
  Bytes jpeg = encodeJpeg(test::photoImage(8, 8, PixelModel::Rgb), 80).value.data;
  const Bytes profile = test::randomBytes(1000, 9);
  // Two APP2 chunks, stored out of order: sequence 2 first.
  auto chunk = [&](int seq, size_t from, size_t to) {
    // The length is given explicitly because construction from the literal alone would stop at the
    // NUL that ends the signature.
    const std::string signature("ICC_PROFILE", 12);  // with its NUL
    // The segment length counts its own two bytes, the signature, the sequence and count bytes and
    // the payload, but not the marker: 2 + 12 + 2 + 600 = 616 for the first chunk.
    const size_t length = 2 + signature.size() + 2 + (to - from);
    Bytes m;
    m.reserve(length + 2);
    m.push_back(0xFF);
    m.push_back(0xE2);
    m.push_back(static_cast<uint8_t>(length >> 8));
    m.push_back(static_cast<uint8_t>(length));
    for (char c : signature) m.push_back(static_cast<uint8_t>(c));
    m.push_back(static_cast<uint8_t>(seq));
    // The total number of chunks, which is the same in both.
    m.push_back(2);
    for (size_t i = from; i < to; ++i) m.push_back(profile[i]);
    return m;
  };
  const Bytes second = chunk(2, 600, 1000), first = chunk(1, 0, 600);
  // Both insertions go right after the SOI marker, so the one made last ends up first in the file.
  // The decoder must order the chunks by sequence number, not by position.
  jpeg.insert(jpeg.begin() + 2, first.begin(), first.end());
  jpeg.insert(jpeg.begin() + 2, second.begin(), second.end());
  auto decoded = decodeJpeg(jpeg);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(decoded.value.info.iccProfile, profile);
  EXPECT_EQ(decoded.value.image.iccProfile, profile);
  EXPECT_EQ(readJpegInfo(jpeg).value.iccProfile, profile);
}

TEST(Jpeg, MalformedInputFailsWithoutCrashing) {
  const Bytes good = encodeJpeg(test::photoImage(120, 80, PixelModel::Rgb), 75).value.data;

  const Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  EXPECT_FALSE(decodeJpeg(truncated).ok());
  JpegDecodeOptions lenient;
  lenient.acceptDamaged = true;
  // With acceptDamaged the same half file decodes, and the image keeps the full width from the
  // header.
  auto partial = decodeJpeg(truncated, lenient);
  ASSERT_TRUE(partial.ok()) << partial.error;
  EXPECT_EQ(partial.value.image.width, 120);

  Bytes huge = good;  // a frame header claiming 65000 x 65000 pixels
  for (size_t pos = 2; pos + 9 < huge.size();) {
    const size_t length = (huge[pos + 2] << 8) | huge[pos + 3];
    // Only a baseline header is looked for, so the patch depends on the default scan producing
    // one.
    if (huge[pos + 1] == 0xC0) {
      // Height is at offsets 5 and 6 and width at 7 and 8, high byte first; 0xFDE8 is 65000.
      huge[pos + 5] = huge[pos + 7] = 0xFD;
      huge[pos + 6] = huge[pos + 8] = 0xE8;
      break;
    }
    pos += 2 + length;
  }
  EXPECT_FALSE(decodeJpeg(huge).ok());
  EXPECT_FALSE(readJpegInfo(huge).ok());

  EXPECT_FALSE(decodeJpeg(Bytes{}).ok());
  EXPECT_FALSE(readJpegInfo(Bytes{0xFF, 0xD8}).ok());
  for (uint32_t seed = 0; seed < 40; ++seed) {
    Bytes noisy = good;
    Bytes noise = test::randomBytes(64, seed);
    // The noise leaves the start marker intact and moves 7 bytes per seed. At seed 39 it begins at
    // 275 and ends at 339, so the encoded file must be at least that long.
    std::copy(noise.begin(), noise.end(), noisy.begin() + 2 + static_cast<long>(seed * 7));
    (void)decodeJpeg(noisy);  // must fail or decode; never crash
    (void)readJpegInfo(noisy);
    Bytes garbage = test::randomBytes(400, seed);
    // Only the start marker is valid here, so unlike the patched file above, this input must fail
    // for all the seeds.
    garbage[0] = 0xFF;
    garbage[1] = 0xD8;
    EXPECT_FALSE(decodeJpeg(garbage).ok());
  }

  // Lab is a model the encoder refuses, and an image without pixels is refused as well.
  PixelImage lab = test::photoImage(8, 8, PixelModel::Lab);
  EXPECT_FALSE(encodeJpeg(lab, 75).ok());
  EXPECT_FALSE(encodeJpeg(PixelImage{}, 75).ok());
}

}  // namespace
}  // namespace pdfopt
