// Tests of the PNG writer: chunk structure and CRCs, and the pixels read back.
#include "codecs/Flate.h"
#include "codecs/PngWriter.h"
#include "codecs/Predictors.h"

#include "CodecTestImages.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>

namespace pdfopt {
namespace {

// Writes images with writePng and reads them back through a small parser that checks the
// signature, chunk order and CRCs. The parser joins the image data, inflates it and undoes the row
// filters, so the tests compare plain interleaved pixels whatever filters the writer chose. Its
// checks are non-fatal expectations, so it still returns what it read after a mismatch. get32
// reads big-endian numbers and needs four bytes from the given position.
uint32_t get32(const Bytes& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

struct Png {
  uint32_t width = 0, height = 0;
  // A colour type of -1 means that no IHDR chunk was read, since PNG itself uses 0 for gray.
  int depth = 0, colourType = -1;
  Bytes pixels;  // unfiltered rows
};

// Reads our own files back: checks the signature, every CRC, and the chunk order.
Png readPng(const Bytes& file) {
  Png png;
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), file.begin()));
  Bytes idat;
  std::vector<std::string> order;
  // A chunk has a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so 12 bytes is the
  // smallest one, as with the empty IEND.
  for (size_t pos = 8; pos + 12 <= file.size();) {
    const uint32_t length = get32(file, pos);
    const std::string type(file.begin() + static_cast<long>(pos + 4),
                           file.begin() + static_cast<long>(pos + 8));
    // The CRC covers the type and the data but not the length field, hence the start at pos + 4
    // and the extra 4 bytes.
    const uLong crc = crc32(0, file.data() + pos + 4, length + 4);
    EXPECT_EQ(crc, get32(file, pos + 8 + length)) << type;
    const uint8_t* data = file.data() + pos + 8;
    if (type == "IHDR") {
      png.width = get32(file, pos + 8);
      png.height = get32(file, pos + 12);
      png.depth = data[8];
      png.colourType = data[9];
    } else if (type == "IDAT") {
      // The IDAT chunks together form one zlib stream, so they are joined before inflating.
      idat.insert(idat.end(), data, data + length);
    }
    // Neighbouring chunks of one type count once, so the order check holds however many IDAT
    // chunks there are.
    if (order.empty() || order.back() != type) order.push_back(type);
    pos += 12 + length;
  }
  EXPECT_EQ(order, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  const std::map<int, int> channels = {{0, 1}, {2, 3}, {4, 2}, {6, 4}};
  // For a type outside the table the channel count is unknown, so the pixels stay empty and the
  // caller's comparison fails.
  if (!channels.count(png.colourType)) return png;
  auto inflated = flateDecode(idat);
  EXPECT_TRUE(inflated.ok());
  // Predictor 15 reads a filter tag at the start of each row, which is how PNG stores its rows.
  PredictorParams params{15, channels.at(png.colourType), 8, static_cast<int>(png.width)};
  png.pixels = predictorDecode(inflated.value, params).value;
  return png;
}

TEST(PngWriter, WritesEachLayout) {
  struct Case {
    PixelModel model;
    bool alpha;
    int colourType;
  };
  const Case cases[] = {{PixelModel::Gray, false, 0},
                        {PixelModel::Rgb, false, 2},
                        {PixelModel::Gray, true, 4},
                        {PixelModel::Rgb, true, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colourType);
    const PixelImage image = test::photoImage(31, 17, c.model);
    const Bytes alpha = c.alpha ? test::randomBytes(31 * 17, 2) : Bytes{};
    auto file = writePng(image, alpha);
    ASSERT_TRUE(file.ok()) << file.error;
    const Png png = readPng(file.value);
    EXPECT_EQ(png.width, 31u);
    EXPECT_EQ(png.height, 17u);
    EXPECT_EQ(png.depth, 8);
    EXPECT_EQ(png.colourType, c.colourType);
    Bytes expected;
    const size_t n = static_cast<size_t>(image.components);
    for (size_t p = 0; p < 31 * 17; ++p) {
      expected.insert(expected.end(), image.samples.begin() + static_cast<long>(p * n),
                      image.samples.begin() + static_cast<long>((p + 1) * n));
      // Alpha follows the colour samples of its own pixel, so an RGB image is expected as R, G, B,
      // A.
      if (c.alpha) expected.push_back(alpha[p]);
    }
    EXPECT_EQ(png.pixels, expected);
  }
}

TEST(PngWriter, RefusesWhatItCannotWrite) {
  EXPECT_FALSE(writePng(PixelImage{}).ok());
  // PNG has no CMYK colour type.
  EXPECT_FALSE(writePng(test::photoImage(4, 4, PixelModel::Cmyk)).ok());
  // A 4 by 4 image needs 16 alpha values, so 15 must be refused.
  EXPECT_FALSE(writePng(test::photoImage(4, 4, PixelModel::Rgb), Bytes(15)).ok());
}

}  // namespace
}  // namespace pdfopt
