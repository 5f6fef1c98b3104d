// Tests of Group 4 encoding and of CCITT decoding against libtiff's encoder in every coding mode.
#include "codecs/CcittFax.h"

#include "CodecTestImages.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace pdfopt {
namespace {

// ---- libtiff as an independent Group 3 encoder ----------------------------------------------

struct MemoryTiff {
  // The whole TIFF file, header and directory included, not just the image strip.
  Bytes data;
  // May lie beyond the end of data after a seek. Reading there gives nothing, and writing there
  // extends the data.
  uint64_t position = 0;
};

tmsize_t readTiff(thandle_t h, void* b, tmsize_t n) {
  auto* m = static_cast<MemoryTiff*>(h);
  // The inner minimum limits the position to the file size, so the subtraction cannot wrap around
  // when the position is past the end.
  const size_t k = std::min<size_t>(static_cast<size_t>(n),
                                    m->data.size() - std::min<size_t>(m->position, m->data.size()));
  std::memcpy(b, m->data.data() + m->position, k);
  m->position += k;
  return static_cast<tmsize_t>(k);
}
tmsize_t writeTiff(thandle_t h, void* b, tmsize_t n) {
  auto* m = static_cast<MemoryTiff*>(h);
  // Writing in the middle overwrites, as libtiff does when it goes back to fill in offsets; only
  // writing past the end grows the data.
  if (m->position + static_cast<uint64_t>(n) > m->data.size())
    m->data.resize(m->position + static_cast<uint64_t>(n));
  std::memcpy(m->data.data() + m->position, b, static_cast<size_t>(n));
  m->position += static_cast<uint64_t>(n);
  return n;
}
toff_t seekTiff(thandle_t h, toff_t o, int whence) {
  auto* m = static_cast<MemoryTiff*>(h);
  m->position = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : m->data.size()) + o;
  return m->position;
}
// Nothing to release: the caller owns the MemoryTiff and reads its data after the close.
int closeTiff(thandle_t) {
  return 0;
}
toff_t sizeTiff(thandle_t h) {
  return static_cast<MemoryTiff*>(h)->data.size();
}
// Returning 0 says the file cannot be mapped, so libtiff uses the read callback.
int mapTiff(thandle_t, void**, toff_t*) {
  return 0;
}
void unmapTiff(thandle_t, void*, toff_t) {}

// The strip libtiff writes for `image` (0 = black) with the given compression and options.
Bytes libtiffEncode(const BitImage& image, int compression, uint32_t group3Options, int faxMode) {
  MemoryTiff file;
  TIFF* tiff = TIFFClientOpen("test", "w", &file, readTiff, writeTiff, seekTiff, closeTiff, sizeTiff, mapTiff,
                              unmapTiff);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  // Must come before the two fax tags below, which libtiff knows only once a fax codec has been
  // chosen.
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  // All rows go into one strip, so strip 0 is the whole image.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, image.height);
  if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, group3Options);
  // A negative mode leaves the codec's default in place.
  if (faxMode >= 0) TIFFSetField(tiff, TIFFTAG_FAXMODE, faxMode);
  // BitImage has 0 for black, while the file is declared as 0 for white, so each bit is flipped.
  Bytes inverted(image.bits.size());
  std::transform(image.bits.begin(), image.bits.end(), inverted.begin(),
                 [](uint8_t b) { return static_cast<uint8_t>(~b); });
  TIFFWriteEncodedStrip(tiff, 0, inverted.data(), static_cast<tmsize_t>(inverted.size()));
  uint64_t* offsets = nullptr;
  uint64_t* counts = nullptr;
  TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets);
  TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts);
  // Copied before the close, because the arrays belong to the TIFF handle and are freed with it.
  const uint64_t offset = offsets[0], count = counts[0];
  TIFFClose(tiff);
  return Bytes(file.data.begin() + static_cast<long>(offset),
               file.data.begin() + static_cast<long>(offset + count));
}

// Rows equal up to the last column (padding bits are not part of the image).
void expectSameImage(const BitImage& actual, const BitImage& expected) {
  ASSERT_EQ(actual.width, expected.width);
  ASSERT_EQ(actual.height, expected.height);
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      ASSERT_EQ(actual.bit(x, y), expected.bit(x, y)) << "at " << x << "," << y;
}

// An image with each byte set to the same value: 0xFF is all white, 0x00 all black. The padding
// bits get the value too.
BitImage filled(int width, int height, uint8_t byte) {
  BitImage image;
  image.width = width;
  image.height = height;
  image.bits.assign(image.rowBytes() * static_cast<size_t>(height), byte);
  return image;
}

BitImage checkerboard(int width, int height) {
  BitImage image = filled(width, height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((x + y) % 2)
        image.bits[static_cast<size_t>(y) * image.rowBytes() + x / 8] |=
            static_cast<uint8_t>(0x80 >> (x % 8));
  return image;
}

// Rows of one white and one black run whose lengths go through every terminating and make-up
// code of both colours.
BitImage everyRunLength() {
  // The lower part of a length, 0 to 63, picks the terminating code and the multiple of 64, up to
  // 2560, the make-up code. As 5 and 7 share no factor with 41, any 41 rows in a row meet all
  // multiples; 164 rows do so four times. Row 1 has 321 white and 451 black pixels. Two runs of at
  // most 2623 fit into 5400 columns.
  BitImage image = filled(5400, 164, 0xFF);
  for (int y = 0; y < image.height; ++y) {
    const int white = y % 64 + 64 * ((y * 5) % 41);
    const int black = (y * 3) % 64 + 64 * ((y * 7) % 41);
    for (int x = white; x < white + black; ++x)
      image.bits[static_cast<size_t>(y) * image.rowBytes() + x / 8] &=
          static_cast<uint8_t>(~(0x80 >> (x % 8)));
  }
  return image;
}

TEST(Ccitt, GroupFourRoundTripIsBitExact) {
  const BitImage images[] = {everyRunLength(),        test::scanImage(1728, 120), test::scanImage(2600, 60),
                             test::scanImage(13, 40), filled(1, 5, 0x00),         filled(100, 7, 0xFF),
                             filled(100, 7, 0x00),    checkerboard(67, 19)};
  for (const auto& image : images) {
    SCOPED_TRACE(::testing::Message() << image.width << "x" << image.height);
    auto encoded = encodeCcittG4(image);
    ASSERT_TRUE(encoded.ok()) << encoded.error;
    const CcittParams& params = encoded.value.params;
    EXPECT_EQ(params.k, -1);
    EXPECT_EQ(params.columns, image.width);
    EXPECT_EQ(params.rows, image.height);
    EXPECT_FALSE(params.blackIs1);
    auto decoded = decodeCcitt(encoded.value.data, params);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    expectSameImage(decoded.value, image);

    CcittParams unknownRows = params;  // without /Rows the EOFB ends the image
    unknownRows.rows = 0;
    auto open = decodeCcitt(encoded.value.data, unknownRows);
    ASSERT_TRUE(open.ok()) << open.error;
    expectSameImage(open.value, image);
  }
  // A white row equal to the one above costs one bit in Group 4, so 2000 rows take 250 bytes and
  // the end marker 3 more.
  EXPECT_LT(encodeCcittG4(filled(1728, 2000, 0xFF)).value.data.size(), 300u);
}

TEST(Ccitt, DecodesEveryGroupThreeVariant) {
  struct Case {
    const char* name;
    int compression;
    uint32_t options;
    int faxMode;
    CcittParams params;
  };
  // The last two flags of the parameters tell the decoder about byte alignment and end-of-line
  // codes, and K above 0 means mixed 1-D and 2-D rows. Columns and rows are 0 here and filled in
  // for each image below.
  const Case cases[] = {
      {"1-D with EOL", COMPRESSION_CCITTFAX3, 0, -1, {0, 0, 0, false, false, true}},
      {"2-D with EOL", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, -1, {4, 0, 0, false, false, true}},
      {"1-D, EOL byte-aligned", COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, -1, {0, 0, 0, false, true, true}},
      {"2-D, EOL byte-aligned",
       COMPRESSION_CCITTFAX3,
       GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS,
       -1,
       {2, 0, 0, false, true, true}},
      {"1-D without EOL",
       COMPRESSION_CCITTFAX3,
       0,
       FAXMODE_NOEOL | FAXMODE_NORTC,
       {0, 0, 0, false, false, false}},
      {"1-D rows byte-aligned", COMPRESSION_CCITTRLE, 0, -1, {0, 0, 0, false, true, false}},
  };
  for (const BitImage& image : {test::scanImage(1000, 90, 3), everyRunLength()})
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const Bytes data = libtiffEncode(image, c.compression, c.options, c.faxMode);
      // Each variant is decoded with the height given and with 0, where the decoder has to find
      // the end of the image from the data alone.
      for (int rows : {image.height, 0}) {
        CcittParams params = c.params;
        params.columns = image.width;
        params.rows = rows;
        auto decoded = decodeCcitt(data, params);
        ASSERT_TRUE(decoded.ok()) << decoded.error;
        expectSameImage(decoded.value, image);
      }
    }
}

TEST(Ccitt, BlackIs1AndRowsAreHonoured) {
  const BitImage image = test::scanImage(300, 50);
  const CcittStream stream = encodeCcittG4(image).value;

  CcittParams inverted = stream.params;
  inverted.blackIs1 = true;
  auto decoded = decodeCcitt(stream.data, inverted);
  ASSERT_TRUE(decoded.ok());
  // The flag flips the meaning of the decoded bits, so each pixel must differ from the original.
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) ASSERT_NE(decoded.value.bit(x, y), image.bit(x, y));

  CcittParams fewer = stream.params;
  // Fewer rows than were encoded is no error: decoding stops at 20.
  fewer.rows = 20;
  auto top = decodeCcitt(stream.data, fewer);
  ASSERT_TRUE(top.ok());
  EXPECT_EQ(top.value.height, 20);

  CcittParams more = stream.params;
  // More rows than the data holds is an error, yet the rows decoded up to then are still returned.
  more.rows = 80;
  auto beyond = decodeCcitt(stream.data, more);
  EXPECT_FALSE(beyond.ok());
  EXPECT_EQ(beyond.value.height, 50);  // the rows that were there
}

TEST(Ccitt, MalformedInputFailsWithoutCrashing) {
  const CcittStream stream = encodeCcittG4(test::scanImage(500, 80)).value;
  const Bytes truncated(stream.data.begin(), stream.data.begin() + static_cast<long>(stream.data.size() / 3));
  auto partial = decodeCcitt(truncated, stream.params);
  EXPECT_FALSE(partial.ok());
  EXPECT_LT(partial.value.height, 80);
  // Even after a failure the buffer must match the reported height, so that callers can use the
  // partial image.
  EXPECT_EQ(partial.value.bits.size(), partial.value.rowBytes() * static_cast<size_t>(partial.value.height));

  // One K for each coding mode: Group 4, 1-D and mixed. Random data may or may not decode, so only
  // the agreement between buffer and size is checked.
  for (int k : {-1, 0, 3}) {
    for (uint32_t seed = 0; seed < 40; ++seed) {
      CcittParams params;
      params.k = k;
      params.columns = 200;
      params.encodedByteAlign = seed % 2;
      auto result = decodeCcitt(test::randomBytes(2000, seed), params);
      EXPECT_EQ(result.value.bits.size(), result.value.rowBytes() * static_cast<size_t>(result.value.height));
    }
  }
  EXPECT_FALSE(decodeCcitt(Bytes{}, CcittParams{}).ok());
  CcittParams badColumns;
  badColumns.columns = 0;
  EXPECT_FALSE(decodeCcitt(stream.data, badColumns).ok());
  CcittParams hugeRows = stream.params;
  // 2^30 rows of 2^20 columns would take 2^47 bytes, so the size has to be refused or the decoding
  // has to fail without reserving that much.
  hugeRows.rows = 1 << 30;
  hugeRows.columns = 1 << 20;
  EXPECT_FALSE(decodeCcitt(stream.data, hugeRows).ok());
  EXPECT_FALSE(encodeCcittG4(BitImage{}).ok());
}

}  // namespace
}  // namespace pdfopt
