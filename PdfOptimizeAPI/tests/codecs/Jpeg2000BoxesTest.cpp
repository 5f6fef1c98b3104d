// The JPEG 2000 container helpers on JP2 files and codestreams assembled byte by byte.
#include "codecs/Jpeg2000Boxes.h"

#include <gtest/gtest.h>

#include <string>

namespace pdfopt {
namespace {

Bytes box(const std::string& type, const Bytes& payload) {
  const uint32_t length = static_cast<uint32_t>(payload.size() + 8);
  Bytes b;
  b.reserve(length);
  for (int shift : {24, 16, 8, 0}) b.push_back(static_cast<uint8_t>(length >> shift));
  for (char c : type) b.push_back(static_cast<uint8_t>(c));
  for (uint8_t v : payload) b.push_back(v);
  return b;
}

Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// SOC, SIZ with one component of the given sample size (Ssiz: bits - 1, 0x80 for signed), COD
// with the given transformation and layer count, one tile part.
Bytes codestream(uint8_t transform, uint16_t layers, uint8_t ssiz = 7) {
  Bytes c = {0xFF, 0x4F, 0xFF, 0x51, 0x00, 41, 0, 0};
  for (int i = 0; i < 32; ++i) c.push_back(i % 4 == 3 ? 16 : 0);  // sizes, offsets and tiles
  for (uint8_t v : {uint8_t(0), uint8_t(1), ssiz, uint8_t(1), uint8_t(1)}) c.push_back(v);
  Bytes cod = {0xFF, 0x52, 0x00, 0x0C, 0x00, 0x00,     uint8_t(layers >> 8), uint8_t(layers),
               0x01, 0x05, 0x04, 0x04, 0x00, transform};
  c.insert(c.end(), cod.begin(), cod.end());
  Bytes tile = {0xFF, 0x90, 0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x93, 0xAA, 0xFF, 0xD9};
  c.insert(c.end(), tile.begin(), tile.end());
  return c;
}

Bytes jp2(const std::vector<Bytes>& boxes) {
  Bytes f = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  for (const Bytes& b : boxes) f.insert(f.end(), b.begin(), b.end());
  return f;
}

TEST(Jpeg2000Boxes, CodingStyleFromCodestreamOrJp2) {
  auto raw = readJpeg2000Coding(codestream(1, 1));
  ASSERT_TRUE(raw);
  EXPECT_TRUE(raw->reversible);
  EXPECT_EQ(raw->layers, 1);
  EXPECT_EQ(raw->maxPrecision, 8);
  EXPECT_FALSE(raw->signedSamples);
  auto wide = readJpeg2000Coding(codestream(1, 1, 0x80 | 15));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->maxPrecision, 16);
  EXPECT_TRUE(wide->signedSamples);

  auto boxed = readJpeg2000Coding(jp2({box("ftyp", text("jp2 ")), box("jp2c", codestream(0, 6))}));
  ASSERT_TRUE(boxed);
  EXPECT_FALSE(boxed->reversible);
  EXPECT_EQ(boxed->layers, 6);

  Bytes cut = codestream(1, 1);
  cut.resize(52);  // the COD segment runs past the data
  EXPECT_FALSE(readJpeg2000Coding(cut));
  EXPECT_FALSE(readJpeg2000Coding(text("not jpeg 2000 at all")));
  EXPECT_FALSE(readJpeg2000Coding(jp2({box("ftyp", text("jp2 "))})));
}

TEST(Jpeg2000Boxes, MetadataBoxesAreDroppedAndTheRestKeptInOrder) {
  const Bytes header = box("jp2h", text("header boxes"));
  const Bytes code = box("jp2c", codestream(0, 1));
  const Bytes file = jp2({box("ftyp", text("jp2 ")), header, box("uinf", text("ulst url ")),
                          box("xml ", text("<x:xmpmeta/>")), box("uuid", text("0123456789abcdef")), code});
  auto trimmed = withoutJpeg2000MetadataBoxes(file);
  ASSERT_TRUE(trimmed);
  EXPECT_EQ(*trimmed, jp2({box("ftyp", text("jp2 ")), header, code}));
  auto coding = readJpeg2000Coding(*trimmed);
  ASSERT_TRUE(coding);
  EXPECT_EQ(coding->layers, 1);
}

TEST(Jpeg2000Boxes, NothingToTrimOrNotFollowable) {
  const Bytes code = box("jp2c", codestream(0, 1));
  EXPECT_FALSE(withoutJpeg2000MetadataBoxes(jp2({box("ftyp", text("jp2 ")), code})));
  EXPECT_FALSE(withoutJpeg2000MetadataBoxes(codestream(0, 1)));
  // A metadata box but no codestream: not a file to touch.
  EXPECT_FALSE(withoutJpeg2000MetadataBoxes(jp2({box("xml ", text("<a/>"))})));
  // A box length past the end of the data.
  Bytes broken = jp2({box("xml ", text("<a/>")), code});
  broken[12 + 3] = 0x7F;
  EXPECT_FALSE(withoutJpeg2000MetadataBoxes(broken));
}

}  // namespace
}  // namespace pdfopt
