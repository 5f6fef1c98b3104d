// The decoders on the image streams of real PDF files from the optional corpus; skipped when the
// corpus is not there. Flate images are checked against qpdf's own decoding.
#include "codecs/CcittFax.h"
#include "codecs/FlatePredicted.h"
#include "codecs/Jbig2.h"
#include "codecs/Jpeg2000.h"
#include "codecs/JpegDecoder.h"

#include <Corpus.h>

#include <gtest/gtest.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include <cstdlib>
#include <filesystem>

namespace pdfopt {
namespace {

// Walks the objects of each listed PDF, hands each image stream to the decoder its filter names
// and compares the result with the size in the image dictionary. Flate data is compared byte for
// byte instead. Decoders get the raw stream bytes, copied here out of qpdf's buffer. A shared
// count of images that got through a decoder is checked at the end, so the test cannot pass by
// skipping everything.
Bytes bytesOf(const std::shared_ptr<Buffer>& buffer) {
  return Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
}

// A missing key reads as null in qpdf, which is not an integer, so absent and mistyped entries
// both give the fallback.
int intValue(QPDFObjectHandle dict, const char* key, int fallback) {
  QPDFObjectHandle v = dict.getKey(key);
  return v.isInteger() ? v.getIntValueAsInt() : fallback;
}

// Passed by reference because checkImage must return void for the ASSERT macros, which leave the
// function on failure.
struct Counts {
  int decoded = 0;
};

// A failed ASSERT ends only this image, not the walk over the file. The count rises on the last
// line, so skipped images and failed decodes are not counted.
void checkImage(QPDFObjectHandle image, Counts& counts) {
  QPDFObjectHandle dict = image.getDict();
  QPDFObjectHandle filter = dict.getKey("/Filter");
  // A one-element array means the same as the bare name. A longer filter chain stays an array and
  // is skipped by the name check.
  if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
  if (!filter.isName()) return;
  QPDFObjectHandle parms = dict.getKey("/DecodeParms");
  if (parms.isArray() && parms.getArrayNItems() == 1) parms = parms.getArrayItem(0);
  const int width = intValue(dict, "/Width", 0), height = intValue(dict, "/Height", 0);
  const std::string name = filter.getName();
  SCOPED_TRACE(::testing::Message() << "object " << image.getObjectID() << " " << name);

  if (name == "/DCTDecode") {
    auto decoded = decodeJpeg(bytesOf(image.getRawStreamData()));
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    EXPECT_EQ(decoded.value.image.width, width);
    EXPECT_EQ(decoded.value.image.height, height);
  } else if (name == "/JPXDecode") {
    auto decoded = decodeJpeg2000(bytesOf(image.getRawStreamData()));
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    EXPECT_EQ(decoded.value.image.width, width);
    EXPECT_EQ(decoded.value.image.height, height);
  } else if (name == "/JBIG2Decode") {
    Bytes globals;
    // The globals are a stream of their own that may be compressed, so they are read decoded,
    // unlike the image's raw data.
    if (parms.isDictionary() && parms.getKey("/JBIG2Globals").isStream())
      globals = bytesOf(parms.getKey("/JBIG2Globals").getStreamData());
    auto decoded = decodeJbig2(bytesOf(image.getRawStreamData()), globals);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    EXPECT_EQ(decoded.value.width, width);
    EXPECT_EQ(decoded.value.height, height);
  } else if (name == "/CCITTFaxDecode") {
    CcittParams p;
    if (parms.isDictionary()) {
      p.k = intValue(parms, "/K", 0);
      // The fallbacks are the PDF defaults for absent entries, such as 1728 columns.
      p.columns = intValue(parms, "/Columns", 1728);
      p.rows = intValue(parms, "/Rows", 0);
      p.blackIs1 = parms.getKey("/BlackIs1").isBool() && parms.getKey("/BlackIs1").getBoolValue();
      p.encodedByteAlign =
          parms.getKey("/EncodedByteAlign").isBool() && parms.getKey("/EncodedByteAlign").getBoolValue();
    }
    auto decoded = decodeCcitt(bytesOf(image.getRawStreamData()), p);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    // Only the width is compared: /Rows falls back to 0, and /Height is not passed to the decoder.
    EXPECT_EQ(decoded.value.width, width);
  } else if (name == "/FlateDecode") {
    // At four bytes per pixel the limit is 16,777,216 pixels: 4096 x 4096 is still checked,
    // anything larger returns uncounted. The cast keeps the product from overflowing int.
    if (static_cast<uint64_t>(width) * height * 4 > (64u << 20)) return;  // keep the test quick
    PredictorParams p;
    if (parms.isDictionary()) {
      p.predictor = intValue(parms, "/Predictor", 1);
      p.colors = intValue(parms, "/Colors", 1);
      p.bitsPerComponent = intValue(parms, "/BitsPerComponent", 8);
      p.columns = intValue(parms, "/Columns", 1);
    }
    auto decoded = decodeFlatePredicted(bytesOf(image.getRawStreamData()), p);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    // qpdf undoes the predictor too, so both sides are plain sample rows.
    EXPECT_EQ(decoded.value, bytesOf(image.getStreamData(qpdf_dl_generalized)));
  } else {
    return;
  }
  ++counts.decoded;
}

TEST(Corpus, DecodesTheImagesOfRealFiles) {
  if (testsupport::corpusFolder().empty()) GTEST_SKIP() << testsupport::corpusMissing("*.pdf");
  struct File {
    const char* name;
    const char* password;
  };
  const File files[] = {{"ocrmypdf-cmyk.pdf", nullptr},      {"ocrmypdf-multipage.pdf", nullptr},
                        {"ocrmypdf-linn.pdf", nullptr},      {"fc-balloon-jp2k.pdf", nullptr},
                        {"pdfjs-issue3371.pdf", "ELXRTQWS"}, {"made-photos-jpeg-img2pdf.pdf", nullptr},
                        {"pdfjs-tracemonkey.pdf", nullptr}};
  Counts counts;
  for (const auto& file : files) {
    const std::string path = testsupport::corpusFile(file.name);
    if (path.empty()) continue;  // a corpus without this file: the others are checked
    SCOPED_TRACE(file.name);
    QPDF pdf;
    pdf.processFile(path.c_str(), file.password);
    for (QPDFObjectHandle object : pdf.getAllObjects())
      if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
        checkImage(object, counts);
  }
  // Absent files are passed over, so those present must still yield at least 21 images.
  EXPECT_GT(counts.decoded, 20);
}

}  // namespace
}  // namespace pdfopt
