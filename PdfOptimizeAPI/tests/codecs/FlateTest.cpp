// Tests of Flate compression: round trips, damaged and oversized input.
#include "codecs/Flate.h"
#include "codecs/FlateStreams.h"
#include "codecs/Predictors.h"

#include "CodecTestImages.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>

namespace pdfopt {
namespace {

// Exercises two sets of Flate functions. The first works on byte vectors and returns a result that
// can carry an error together with the data decoded so far; the second works on strings and looks
// for the smallest stream below a given limit. zlib itself serves as the yardstick for size and
// for exact output. Inputs range from nothing at all through long runs to random bytes that cannot
// shrink, since each takes the compressor down a different path.
TEST(Flate, RoundTripsAtEveryLevel) {
  const Bytes inputs[] = {Bytes{}, Bytes(100000, 'a'), test::randomBytes(70000, 3),
                          test::photoImage(300, 200, PixelModel::Rgb).samples};
  for (const auto& input : inputs) {
    for (int level : {0, 1, 6, 9}) {
      auto encoded = flateEncode(input, level);
      ASSERT_TRUE(encoded.ok()) << encoded.error;
      auto decoded = flateDecode(encoded.value);
      ASSERT_TRUE(decoded.ok()) << decoded.error;
      EXPECT_EQ(decoded.value, input);
    }
  }
}

// Level 9 keeps the smaller of the default and filtered strategies (at memLevel 9).
TEST(Flate, LevelNineKeepsTheSmallerStrategy) {
  const PixelImage photo = test::photoImage(256, 256, PixelModel::Gray);
  // PNG prediction puts a filter byte before each row, and the 256 columns must match the photo's
  // width. Such residuals are what the filtered strategy is meant for, so the two inputs may
  // favour different strategies.
  const Bytes filtered = pngPredictEncode(photo.samples, PredictorParams{15, 1, 8, 256}).value;
  for (const Bytes* input : {&photo.samples, &filtered}) {
    const size_t ours = flateEncode(*input, 9).value.size();
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED}) {
      z_stream zs{};
      ASSERT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 15, 9, strategy), Z_OK);
      // With room for the worst case, a single deflate call can finish the stream, which the check
      // for Z_STREAM_END needs.
      Bytes out(deflateBound(&zs, static_cast<uLong>(input->size())));
      zs.next_in = const_cast<Bytef*>(input->data());
      zs.avail_in = static_cast<uInt>(input->size());
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(out.size());
      ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
      EXPECT_LE(ours, zs.total_out);
      deflateEnd(&zs);
    }
  }
}

TEST(Flate, DamagedInputFailsAndKeepsWhatWasDecoded) {
  const Bytes input = test::photoImage(200, 200, PixelModel::Gray).samples;
  const Bytes encoded = flateEncode(input).value;

  const Bytes truncated(encoded.begin(), encoded.begin() + static_cast<long>(encoded.size() / 2));
  // Half a stream is an error, yet the value must still hold a non-empty, correct beginning of the
  // input.
  auto partial = flateDecode(truncated);
  EXPECT_FALSE(partial.ok());
  EXPECT_GT(partial.value.size(), 0u);
  EXPECT_TRUE(std::equal(partial.value.begin(), partial.value.end(), input.begin()));

  for (uint32_t seed = 0; seed < 50; ++seed) {
    Bytes garbage = test::randomBytes(500, seed);
    // 0x789C is 30876 = 31 * 996, which passes zlib's header check, so odd seeds reach the
    // compressed data while even seeds mostly fail at the header.
    if (seed % 2) garbage.insert(garbage.begin(), {0x78, 0x9C});  // a valid header, then noise
    EXPECT_FALSE(flateDecode(garbage).ok());
  }
  EXPECT_FALSE(flateDecode(Bytes{}).ok());
}

TEST(Flate, StopsAtTheOutputLimit) {
  const Bytes encoded = flateEncode(Bytes(1 << 20, 0)).value;
  auto limited = flateDecode(encoded, 1000);
  EXPECT_FALSE(limited.ok());
  // Output stops at exactly the limit and counts as a failure. A limit equal to the full size, 1
  // << 20, is enough.
  EXPECT_EQ(limited.value.size(), 1000u);
  EXPECT_TRUE(flateDecode(encoded, 1 << 20).ok());
}

// The passes write plain Flate as other writers do: what zlib's compress2 gives at the level.
TEST(FlateStreams, PlainFlateIsWhatCompressTwoGives) {
  const Bytes random = test::randomBytes(50000, 7);
  const std::string inputs[] = {std::string(), std::string(30000, 'x'),
                                std::string(random.begin(), random.end())};
  for (const std::string& input : inputs) {
    for (int level : {6, 9}) {
      // The size goes in as the capacity and comes back as the length written, hence the resize
      // before comparing.
      uLongf size = compressBound(static_cast<uLong>(input.size()));
      std::string expected(size, '\0');
      ASSERT_EQ(
          compress2(reinterpret_cast<Bytef*>(expected.data()), &size,
                    reinterpret_cast<const Bytef*>(input.data()), static_cast<uLong>(input.size()), level),
          Z_OK);
      expected.resize(size);
      EXPECT_EQ(deflateData(input, level), expected);
    }
  }
}

// The settings tried side by side choose what trying them one after the other chooses.
TEST(FlateStreams, SettingsTriedSideBySideChooseTheSame) {
  std::string text, binary, small = "q 1 0 0 1 0 0 cm Q";
  for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i % 97) + " of some repeated content\n";
  uint32_t seed = 7;
  for (int i = 0; i < 60000; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Every fifth byte can take any value and the others only 0 to 6, so the data shrinks but not
    // trivially. The generator is written out to give the same bytes on each run.
    binary += static_cast<char>((seed >> 16) % (i % 5 == 0 ? 256 : 7));
  }
  for (const std::string* data : {&text, &binary, &small}) {
    // A generous limit, one exactly at plain level 9 and one of ten bytes cover easy, borderline
    // and very tight cases.
    for (size_t limit : {data->size() * 2, deflateData(*data, 9).size(), size_t(10)}) {
      std::string one, four;
      const bool found = deflateSmallest(*data, one, limit, 1);
      EXPECT_EQ(deflateSmallest(*data, four, limit, 4), found) << data->size() << " " << limit;
      // The output must match even when nothing was found, not just the answer.
      EXPECT_EQ(four, one) << data->size() << " " << limit;
    }
  }
}

// Recompression keeps a result only below the limit, whole or piece by piece, and gives back the
// same data.
TEST(FlateStreams, RecompressionStaysBelowTheLimitAndRoundTrips) {
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i % 97) + " of some repeated content\n";
  const std::string weak = deflateData(text, 1);
  std::string out, back;
  ASSERT_TRUE(deflateSmallest(text, out, weak.size()));
  EXPECT_LT(out.size(), weak.size());
  ASSERT_EQ(inflateData(out, back, text.size()), InflateStatus::Complete);
  EXPECT_EQ(back, text);
  EXPECT_FALSE(deflateSmallest(text, out, 10));

  std::string pieces;
  // This takes the compressed stream, not the text, and must refuse one that ends early, as the
  // half stream below does.
  ASSERT_TRUE(redeflateInPieces(weak, pieces, weak.size()));
  ASSERT_EQ(inflateData(pieces, back, text.size()), InflateStatus::Complete);
  EXPECT_EQ(back, text);
  EXPECT_FALSE(redeflateInPieces(weak.substr(0, weak.size() / 2), pieces, weak.size()));  // cut short
  EXPECT_EQ(inflateData(weak, back, 100), InflateStatus::TooLarge);
  // The refused call with limit 10 was also given out, so this relies on that call leaving a
  // best-level stream in it.
  EXPECT_TRUE(compressedAtBestLevel(out));
  EXPECT_FALSE(compressedAtBestLevel(weak));
}

}  // namespace
}  // namespace pdfopt
