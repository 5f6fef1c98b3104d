// Whole documents built with qpdf: images rewritten in place, checked with qpdf and rendered.
#include "TestImages.h"

#include <Corpus.h>
#include <PdfBuilder.h>
#include <TempDir.h>
#include "images/ImageAnalysis.h"
#include "images/ImageCodecs.h"
#include "images/ImagePipeline.h"
#include "images/RowResampler.h"
#include "images/SamplePacking.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <lcms2.h>

#include <cstdlib>

#include <fstream>
#include <iterator>

using namespace pdfopt;

namespace {

// Returns the stream's bytes as stored, with no filter undone, so comparing two results shows
// whether a stream was re-encoded at all. The bytes are copied because the qpdf buffer may go when
// `b` does.
std::string rawData(QPDFObjectHandle stream) {
  auto b = stream.getRawStreamData();
  return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

// Gives an empty string when /Filter is missing or is an array. A test that expects "/DCTDecode"
// therefore also demands that it is a single name, not a chain of filters.
std::string filterOf(QPDFObjectHandle image) {
  QPDFObjectHandle f = image.getDict().getKey("/Filter");
  return f.isName() ? f.getName() : std::string();
}

// A missing or non-integer key gives -1, which no test expects as a size or depth, so a lost key
// fails the comparison instead of throwing.
int intKey(QPDFObjectHandle image, const char* key) {
  QPDFObjectHandle v = image.getDict().getKey(key);
  return v.isInteger() ? static_cast<int>(v.getIntValue()) : -1;
}

// 1-bit rows of a 0/255 gray image, 1 for white.
std::string packedBits(const PixelImage& gray) {
  // Each row is padded to a whole byte, as PDF image data requires: 1700 pixels take (1700 + 7) /
  // 8 = 213 bytes, with 4 unused bits at the end that stay 0.
  const size_t rowBytes = (gray.width + 7) / 8;
  std::string bits(rowBytes * gray.height, '\0');
  // The leftmost pixel is the highest bit of its byte. Pixel x = 10 goes to byte 1 as 0x80 >> 2 =
  // 0x20. Bits start at 0, so only nonzero samples need to be written.
  for (int y = 0; y < gray.height; ++y)
    for (int x = 0; x < gray.width; ++x)
      if (gray.samples[static_cast<size_t>(y) * gray.width + x])
        bits[y * rowBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
  return bits;
}

// Fixture for tests on one document. A test adds its image to `pdf`, draws it, records the same
// drawn size in `uses`, then calls optimize(). The drawing feeds the rendered comparison and the
// recorded use tells the pipeline the size, so the two must agree. Images are rewritten in place,
// which is why the handles a test holds can be inspected afterwards.
class ImagePipelineTest : public testing::Test {
 protected:
  void SetUp() override { testsupport::startDocument(pdf); }

  // Writes the document, runs the pipeline, writes it again, and checks the promises every
  // output keeps: qpdf finds no fault, the page looks the same, nothing grows.
  ImagePipelineStats optimize(const Options& options = Options{}, double minSimilarity = 0.97,
                              int threads = 2) {
    // This copy has to be written before the pipeline runs, since the run changes `pdf` itself and
    // the original look could not be rendered later.
    testsupport::writePdf(pdf, dir.path("before.pdf"));
    ImagePipelineStats stats;
    const auto result = optimizeImagesWithThreads(pdf, options, uses, threads);
    // Failures here are EXPECTs, so the remaining checks still run and the caller still gets its
    // statistics after a failed one.
    EXPECT_TRUE(result.ok()) << result.error;
    stats = result.value;
    testsupport::writePdf(pdf, dir.path("after.pdf"));
    EXPECT_EQ(testpdf::qpdfCheck(dir.path("after.pdf")), 0);
    // Both files are rendered at 100 dpi. An image drawn at 100 ppi then has about one pixel per
    // rendered pixel, which lets tests ask for a similarity close to 1.
    PixelImage before = testpdf::render(dir.path("before.pdf"), 100);
    PixelImage after = testpdf::render(dir.path("after.pdf"), 100);
    EXPECT_TRUE(before.valid() && after.valid());
    // Only brightness is compared here, so a shift of hue can pass. Tests that care about colour
    // compare the rendered samples themselves.
    EXPECT_GE(lumaSsim(before, after), minSimilarity);
    EXPECT_LE(stats.bytesAfter, stats.bytesBefore);
    return stats;
  }

  QPDF pdf;
  // Keyed by the image's object and generation number, as the pipeline receives it.
  ImageUseMap uses;
  // Holds before.pdf and after.pdf for the life of the test, so a test can render them again after
  // optimize() at another resolution.
  testsupport::TempDir dir;
};

TEST_F(ImagePipelineTest, PhotoAt600PpiDrawnAtHalfSizeIsDownsampledToJpeg) {
  // 1200 px over 2 inches: 600 ppi. The colour class goes to 150 ppi: 300 px.
  PixelImage photo = testpdf::photo(1200, 900, 3);
  QPDFObjectHandle image =
      testsupport::addImage(pdf, 1200, 900, "<< /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                            testpdf::flate(testpdf::bytes(photo)), "/FlateDecode");
  // The size is in points, 72 to the inch: 144 x 108 is 2 x 1.5 inches, and at 150 ppi that gives
  // the 300 x 225 pixels expected below.
  testsupport::drawImage(pdf, image, 72, 72, 144, 108);
  testpdf::addUse(uses, image, 144, 108);
  ImagePipelineStats stats = optimize();
  EXPECT_EQ(stats.imagesDownsampled, 1);
  EXPECT_EQ(filterOf(image), "/DCTDecode");
  EXPECT_EQ(intKey(image, "/Width"), 300);
  EXPECT_EQ(intKey(image, "/Height"), 225);
  // Parameters that described the old Flate data would be wrong for the new JPEG data, so none may
  // be present.
  EXPECT_FALSE(image.getDict().hasKey("/DecodeParms"));
}

// Which size an image ends up at, for the library's defaults and for profiles that set every
// resolution and threshold to one value as the engine does (144 as Medium, 72 as Strong).
TEST(ImagePipeline, ResolutionChoices) {
  // Sets target and threshold of all four image classes to the same value, so the outcome does not
  // depend on which class the pipeline puts an image in.
  auto profile = [](float dpi) {
    Options o;
    for (Downsampling* d : {&o.color, &o.monochrome, &o.bitonal, &o.other}) *d = {dpi, dpi};
    return o;
  };
  // Every image is drawn two inches wide, so its ppi is half of `pixels` and the resolution it
  // ends at is half of `expectedWidth`. With 144, 400 px is 200 ppi and comes down to 144 x 2 =
  // 288 px. The 150 ppi case stays because a tenth above 144 is 158.4. The bitonal results are 300
  // ppi for a profile of 144, 600 for 300 and 288 for 72, so they are no fixed multiple of the
  // profile's value.
  struct Case {
    const char* what;
    bool bitonal;
    int pixels;        // width and height
    float profileDpi;  // 0: the library's defaults
    int expectedWidth;
  } cases[] = {
      {"200 ppi over 144 comes down", false, 400, 144, 288},
      {"150 ppi is within a tenth of 144: left alone", false, 300, 144, 300},
      {"240 ppi over the default threshold of 225", false, 480, 0, 300},
      {"220 ppi under the default threshold", false, 440, 0, 440},
      {"bitonal 600 ppi under 144 comes down to a text scan's 300", true, 1200, 144, 600},
      {"bitonal 900 ppi under 300 keeps twice the colour resolution", true, 1800, 300, 1200},
      {"bitonal 300 ppi scan keeps its pixels under 72 (four times, 288)", true, 600, 72, 600},
      {"bitonal 600 ppi under 72 comes down to 288", true, 1200, 72, 576},
      {"bitonal 600 ppi with the defaults goes to 300", true, 1200, 0, 600},
  };
  // Each case gets its own document and use map, since the pipeline changes both the image and the
  // document around it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QPDF pdf;
    testsupport::startDocument(pdf);
    QPDFObjectHandle image;
    if (c.bitonal) {
      PixelImage page = testpdf::scan(c.pixels, c.pixels);
      // The scan's 0/255 samples have to be packed to one bit each to match the /BitsPerComponent
      // 1 declared with them.
      std::string bits = packedBits(page);
      image =
          testsupport::addImage(pdf, c.pixels, c.pixels, "<< /ColorSpace /DeviceGray /BitsPerComponent 1 >>",
                                testpdf::flate(bits), "/FlateDecode");
    } else {
      image = testsupport::addImage(
          pdf, c.pixels, c.pixels, "<< /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
          testpdf::flate(testpdf::bytes(testpdf::photo(c.pixels, c.pixels, 3))), "/FlateDecode");
    }
    testsupport::drawImage(pdf, image, 36, 36, 144, 144);  // two inches
    ImageUseMap uses;
    testpdf::addUse(uses, image, 144, 144);
    // A single thread is enough here, as there is one image. A profile value of 0 selects
    // default-constructed options in place of a profile.
    const auto result =
        optimizeImagesWithThreads(pdf, c.profileDpi > 0 ? profile(c.profileDpi) : Options{}, uses, 1);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(intKey(image, "/Width"), c.expectedWidth);
  }
}

TEST_F(ImagePipelineTest, LargestDrawingDecidesTheResolution) {
  // Drawn once small (thumbnail, 1200 ppi) and once large (300 ppi): the large one must keep
  // 150 ppi, so the image goes to 600 px, not to 75.
  PixelImage photo = testpdf::photo(1200, 1200, 3);
  QPDFObjectHandle image =
      testsupport::addImage(pdf, 1200, 1200, "<< /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                            testpdf::flate(testpdf::bytes(photo)), "/FlateDecode");
  testsupport::drawImage(pdf, image, 10, 10, 72, 72);
  testsupport::drawImage(pdf, image, 100, 100, 288, 288);
  // This creates the map entry with the small drawing. The large one is then appended to the same
  // entry, so both drawings belong to one image rather than to two uses.
  testpdf::addUse(uses, image, 72, 72);
  ImageDrawing large;
  large.page = 1;
  // 288 points are four inches: 1200 px over them is 300 ppi, and four inches at 150 ppi need 600
  // px. The one-inch drawing alone would have asked for 150 px.
  large.drawnWidth = large.drawnHeight = 288;
  uses[image.getObjGen()].drawings.push_back(large);
  optimize();
  EXPECT_EQ(intKey(image, "/Width"), 600);
}

TEST_F(ImagePipelineTest, AllGrayRgbBecomesDeviceGray) {
  PixelImage photo = testpdf::photo(300, 200, 3);
  // Copies red into green and blue of every pixel, so the three channels are equal throughout and
  // one channel can hold the image without loss.
  for (size_t i = 0; i < photo.samples.size(); i += 3)
    photo.samples[i + 1] = photo.samples[i + 2] = photo.samples[i];
  QPDFObjectHandle image =
      testsupport::addImage(pdf, 300, 200, "<< /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                            testpdf::flate(testpdf::bytes(photo)), "/FlateDecode");
  // One pixel per point is 72 ppi, well under the default thresholds. The change of colour space
  // is therefore not mixed with a change of size.
  testsupport::drawImage(pdf, image, 72, 72, 300, 200);
  testpdf::addUse(uses, image, 300, 200);
  optimize();
  EXPECT_EQ(image.getDict().getKey("/ColorSpace").getName(), "/DeviceGray");
}

TEST_F(ImagePipelineTest, ScreenshotBecomesIndexedFlateAndRendersIdentically) {
  PixelImage shot = testpdf::screenshot(400, 300, 6);
  QPDFObjectHandle image =
      testsupport::addImage(pdf, 400, 300, "<< /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                            testpdf::flate(testpdf::bytes(shot)), "/FlateDecode");
  testsupport::drawImage(pdf, image, 0, 0, 400 * 0.72, 300 * 0.72);  // 100 ppi: one pixel per rendered pixel
  testpdf::addUse(uses, image, 400 * 0.72, 300 * 0.72);
  // The stricter similarity leaves no room for JPEG-like damage to sharp edges, while still
  // allowing for tiny differences in rendering.
  optimize(Options{}, 0.999);
  QPDFObjectHandle space = image.getDict().getKey("/ColorSpace");
  // An ASSERT, because the next check reads an item of the array and makes no sense on a plain
  // name.
  ASSERT_TRUE(space.isArray());
  EXPECT_EQ(space.getArrayItem(0).getName(), "/Indexed");
  EXPECT_EQ(filterOf(image), "/FlateDecode");
}

TEST_F(ImagePipelineTest, BitonalScanBecomesJbig2) {
  // The rendered page stays the same to the pixel (poppler decodes our JBIG2), and so do the bits.
  const PixelImage scan = testpdf::scan(1700, 1100);
  QPDFObjectHandle image =
      testsupport::addImage(pdf, 1700, 1100, "<< /ColorSpace /DeviceGray /BitsPerComponent 1 >>",
                            testpdf::flate(packedBits(scan)), "/FlateDecode");
  testsupport::drawImage(pdf, image, 0, 0, 612, 396);  // 200 ppi: under the bitonal threshold
  testpdf::addUse(uses, image, 612, 396);
  optimize(Options{}, 0.99999);
  EXPECT_EQ(filterOf(image), "/JBIG2Decode");
  EXPECT_EQ(intKey(image, "/Width"), 1700);
  // In a PDF, /DecodeParms is where JBIG2 data names segments stored in another stream. Without it
  // the image's own data has to be complete, and the decode below relies on that.
  EXPECT_FALSE(image.getDict().hasKey("/DecodeParms"));
  auto back = decodeJbig2Image(rawData(image), "");
  ASSERT_TRUE(back);
  // Compares the decoded pixels with the scan itself, so a swap of black and white in the encoder
  // fails here even if a matching swap elsewhere made the page look right.
  EXPECT_EQ(back->samples, scan.samples);
}

// For a stencil mask /Decode [1 0] means that 1 bits paint instead of 0 bits. Re-encoding must
// keep the bits and the array together: losing either one alone would paint the background and
// leave the text blank. 800 px over 8 inches is 100 ppi, so the size plays no part.
TEST_F(ImagePipelineTest, ImageMaskKeepsItsDecodeThroughJbig2) {
  std::string bits = packedBits(testpdf::scan(800, 400));
  QPDFObjectHandle image = testsupport::addImage(pdf, 800, 400, "<< /ImageMask true /Decode [1 0] >>",
                                                 testpdf::flate(bits), "/FlateDecode");
  testsupport::drawImage(pdf, image, 0, 0, 576, 288);
  testpdf::addUse(uses, image, 576, 288);
  optimize(Options{}, 0.99);
  EXPECT_EQ(filterOf(image), "/JBIG2Decode");
  EXPECT_TRUE(image.getDict().hasKey("/Decode"));
  EXPECT_TRUE(image.getDict().getKey("/ImageMask").getBoolValue());
}

TEST_F(ImagePipelineTest, CmykJpegKeepsItsInversion) {
  // Smooth enough to look the same on screen at half the resolution.
  PixelImage cmyk = resampleArea(testpdf::photo(1600, 1200, 4), 800, 600);
  QPDFObjectHandle image = testsupport::addImage(
      pdf, 800, 600, "<< /ColorSpace /DeviceCMYK /BitsPerComponent 8 /Decode [1 0 1 0 1 0 1 0] >>",
      encodeJpegImage(cmyk, 92)->data, "/DCTDecode");
  testsupport::drawImage(pdf, image, 72, 72, 192, 144);  // 300 ppi
  testpdf::addUse(uses, image, 192, 144);
  optimize();
  EXPECT_EQ(filterOf(image), "/DCTDecode");
  EXPECT_EQ(intKey(image, "/Width"), 400);
  // The array reverses all four inks, so the stored samples are the negative of what is shown. New
  // samples must stay inverted as long as the array remains. The check that the page looks the
  // same, inside optimize(), covers the samples, and this one covers the array.
  ASSERT_TRUE(image.getDict().getKey("/Decode").isArray());
  EXPECT_EQ(image.getDict().getKey("/Decode").getArrayItem(0).getNumericValue(), 1.0);
}

TEST_F(ImagePipelineTest, LowQualityJpegIsKeptByteForByte) {
  std::string jpeg = encodeJpegImage(testpdf::photo(600, 400, 3), 40)->data;
  QPDFObjectHandle image = testsupport::addImage(
      pdf, 600, 400, "<< /ColorSpace /DeviceRGB /BitsPerComponent 8 >>", jpeg, "/DCTDecode");
  testsupport::drawImage(pdf, image, 72, 72, 432, 288);  // 100 ppi: no downsampling
  testpdf::addUse(uses, image, 432, 288);
  ImagePipelineStats stats = optimize(Options{}, 0.999);
  // Both checks are needed: the counter shows what the pipeline reports, and the bytes show that
  // it did not store a new JPEG of similar look.
  EXPECT_EQ(stats.imagesRewritten, 0);
  EXPECT_EQ(rawData(image), jpeg);
}

TEST_F(ImagePipelineTest, SoftMaskFollowsItsImage) {
  PixelImage photo = testpdf::photo(900, 600, 3);
  // The mask has the same pixel size as the image, so both start at 300 ppi over three inches and
  // both should end at 450 x 300.
  PixelImage alpha = testpdf::photo(900, 600, 1, 7);
  QPDFObjectHandle mask =
      testsupport::addImage(pdf, 900, 600, "<< /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                            testpdf::flate(testpdf::bytes(alpha)), "/FlateDecode");
  QPDFObjectHandle image =
      testsupport::addImage(pdf, 900, 600, "<< /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                            testpdf::flate(testpdf::bytes(photo)), "/FlateDecode");
  image.getDict().replaceKey("/SMask", mask);
  testsupport::drawImage(pdf, image, 72, 72, 216, 144);  // 300 ppi
  testpdf::addUse(uses, image, 216, 144);
  // The last argument ties the mask to the image that owns it. The mask is drawn through that
  // image and not by the page, so its drawn size is the image's.
  testpdf::addUse(uses, mask, 216, 144, image);
  optimize();
  EXPECT_EQ(intKey(image, "/Width"), 450);
  EXPECT_EQ(intKey(mask, "/Width"), 450);
  EXPECT_EQ(intKey(mask, "/Height"), 300);
  EXPECT_EQ(mask.getDict().getKey("/ColorSpace").getName(), "/DeviceGray");
}

TEST_F(ImagePipelineTest, LosslessIndexedAndLowDepthImages) {
  // A 4-bit gray ramp and an 8-bit palette image using four entries: both stay exact.
  std::string ramp;
  // Each byte holds two 4-bit pixels, so 32 bytes make a row of 64. Byte x has x / 2 in its high
  // half and the next gray level in its low half: x = 2 gives 0x12, and x = 31 gives 0xF0 because
  // level 16 wraps to 0.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 32; ++x) ramp.push_back(static_cast<char>(((x / 2) % 16) << 4 | ((x / 2 + 1) % 16)));
  QPDFObjectHandle gray =
      testsupport::addImage(pdf, 64, 64, "<< /ColorSpace /DeviceGray /BitsPerComponent 4 >>", ramp);
  std::string indexes;
  // Runs of 37 pixels cycle through the entries 0, 60, 120 and 180. The used entries are spread
  // out, so fewer bits per pixel are possible only if the palette is cut down and the indexes
  // renumbered.
  for (int i = 0; i < 128 * 64; ++i) indexes.push_back(static_cast<char>((i / 37) % 4 * 60));
  std::string palette(256 * 3, '\0');
  // Entry i is red i, green 0, blue 255 - i, so entry 60 is (60, 0, 195). All 256 entries differ,
  // and picking a wrong one changes the colour.
  for (int i = 0; i < 256; ++i)
    palette[i * 3] = static_cast<char>(i), palette[i * 3 + 2] = static_cast<char>(255 - i);
  QPDFObjectHandle indexed = testsupport::addImage(pdf, 128, 64, "<< /BitsPerComponent 8 >>", indexes);
  // The palette holds arbitrary bytes, zeros included, so it is set as a string object instead of
  // being written into the text that is parsed.
  QPDFObjectHandle space = QPDFObjectHandle::parse("[/Indexed /DeviceRGB 255 <>]");
  space.setArrayItem(3, QPDFObjectHandle::newString(palette));
  indexed.getDict().replaceKey("/ColorSpace", space);
  testsupport::drawImage(pdf, gray, 0, 0, 64 * 0.72, 64 * 0.72);
  testsupport::drawImage(pdf, indexed, 100, 100, 128 * 0.72, 64 * 0.72);
  testpdf::addUse(uses, gray, 64 * 0.72, 64 * 0.72);
  testpdf::addUse(uses, indexed, 128 * 0.72, 64 * 0.72);
  optimize(Options{}, 0.999);
  // Four colours fit in 2 bits. The third item of an /Indexed array is the highest index and not
  // the count, hence 3 for four entries.
  EXPECT_EQ(intKey(indexed, "/BitsPerComponent"), 2);
  EXPECT_EQ(indexed.getDict().getKey("/ColorSpace").getArrayItem(2).getIntValue(), 3);
}

// Broken dictionaries and data, drawn far above every threshold so that each one would be
// decoded and resampled if it could be: each stays as it was, and nothing crashes.
// Palette images whose /Decode maps the stored indexes: the rewrite must not apply it twice.
TEST(ImagePipeline, IndexedImagesWithDecodeArraysLookTheSame) {
  // For a palette image /Decode maps the stored value to an index: [15 0] at 4 bits turns a stored
  // 3 into entry 12. [0 15] at 4 bits changes nothing, and that case adds a colour key instead.
  struct Case {
    int bpc;
    const char* decode;
    bool colourKey;
  } cases[] = {{1, "[1 0]", false}, {4, "[15 0]", false}, {4, "[0 15]", true}, {8, "[255 0]", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bpc << " bits, /Decode " << c.decode);
    QPDF pdf;
    testsupport::startDocument(pdf);
    // At most 16 different indexes are used: 2 at 1 bit, 16 at 4 bits, and 16 of the 256 possible
    // at 8 bits.
    const int width = 240, height = 160, colours = 1 << std::min(c.bpc, 4);
    std::string palette;
    // The arithmetic wraps at 256 to give entries that are far apart in colour: entry 3 is (111,
    // 222, 14), as 270 wraps to 14. An index mapped once too often, or not at all, then shows
    // clearly.
    for (int i = 0; i < (1 << c.bpc); ++i)
      palette += {static_cast<char>(i * 37), static_cast<char>(255 - i * 11), static_cast<char>(i * 90)};
    PixelImage indexes;
    indexes.width = width;
    indexes.height = height;
    indexes.model = PixelModel::Indexed;
    // Draws blocks of 20 x 16 pixels whose index grows to the right and downwards. The pixel at
    // (45, 20) gets 2 + 1 = 3.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        indexes.samples.push_back(static_cast<uint8_t>((x / 20 + y / 16) % colours));
    // /Mask [3 3] makes pixels with the stored value 3 transparent. A colour key is compared with
    // the samples before /Decode, so renumbering the indexes without adjusting the key would make
    // the wrong blocks vanish.
    std::string dictionary = "<< /BitsPerComponent " + std::to_string(c.bpc) + " /Decode " + c.decode +
                             (c.colourKey ? " /Mask [3 3]" : "") + " >>";
    QPDFObjectHandle image =
        testsupport::addImage(pdf, width, height, dictionary, packSamples(indexes, c.bpc));
    QPDFObjectHandle space = QPDFObjectHandle::parse("[/Indexed /DeviceRGB 0 <>]");
    space.setArrayItem(2, QPDFObjectHandle::newInteger((1 << c.bpc) - 1));
    space.setArrayItem(3, QPDFObjectHandle::newString(palette));
    image.getDict().replaceKey("/ColorSpace", space);
    testsupport::drawImage(pdf, image, 0, 0, width * 0.72, height * 0.72);
    ImageUseMap uses;
    testpdf::addUse(uses, image, width * 0.72, height * 0.72);
    testsupport::TempDir dir;
    testsupport::writePdf(pdf, dir.path("before.pdf"));
    const auto result = optimizeImagesWithThreads(pdf, Options{}, uses, 1);
    ASSERT_TRUE(result.ok()) << result.error;
    testsupport::writePdf(pdf, dir.path("after.pdf"));
    PixelImage before = testpdf::render(dir.path("before.pdf"), 100),
               after = testpdf::render(dir.path("after.pdf"), 100);
    // Two failed renders would both be empty and compare equal, so the first one has to be known
    // to be good before the samples are compared.
    ASSERT_TRUE(before.valid());
    EXPECT_EQ(before.samples, after.samples);
  }
}

TEST(ImagePipeline, MalformedImagesAreLeftAlone) {
  // 600 bytes are too few for the 100 x 100 RGB case, which needs 30,000, but enough for the
  // unfiltered 10 x 10 cases. Those fail because of their dictionaries and not for lack of data.
  const std::string junk(600, 'x');
  // The giant case asks for 3 x 2^40 bytes, which does not fit in 32 bits, so the size has to be
  // worked out and refused before anything is allocated for it.
  struct Case {
    const char* what;
    int width, height;
    const char* dictionary;
    std::string data;
    const char* filter;
  } cases[] = {
      {"short samples", 100, 100, "<< /ColorSpace /DeviceRGB /BitsPerComponent 8 >>", junk, ""},
      {"bad Flate", 100, 100, "<< /ColorSpace /DeviceRGB /BitsPerComponent 8 >>", junk, "/FlateDecode"},
      {"bad JPEG", 1000, 1000, "<< /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
       std::string("\xFF\xD8\xFF\xC0 junk", 10), "/DCTDecode"},
      {"bad JPEG 2000", 400, 400, "<< /ColorSpace /DeviceRGB /BitsPerComponent 8 >>", junk, "/JPXDecode"},
      {"bad JBIG2", 800, 800, "<< /ColorSpace /DeviceGray /BitsPerComponent 1 >>", junk, "/JBIG2Decode"},
      {"bad CCITT", 800, 800,
       "<< /ColorSpace /DeviceGray /BitsPerComponent 1 /DecodeParms << /K -1 /Columns 800 /Rows 800 >> >>",
       junk, "/CCITTFaxDecode"},
      {"no colour space", 10, 10, "<< /BitsPerComponent 8 >>", junk, ""},
      {"odd depth", 10, 10, "<< /ColorSpace /DeviceGray /BitsPerComponent 3 >>", junk, ""},
      {"16-bit palette", 10, 10,
       "<< /ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>] /BitsPerComponent 16 >>", junk, ""},
      {"palette past 255", 10, 10, "<< /ColorSpace [/Indexed /DeviceRGB 999 <000000>] /BitsPerComponent 8 >>",
       junk, ""},
      {"unknown space", 10, 10, "<< /ColorSpace [/Whatever 3] /BitsPerComponent 8 >>", junk, ""},
      {"ICC without /N", 10, 10, "<< /ColorSpace [/ICCBased << >>] /BitsPerComponent 8 >>", junk, ""},
      {"negative size", -5, 10, "<< /ColorSpace /DeviceGray /BitsPerComponent 8 >>", junk, ""},
      {"giant size", 1 << 20, 1 << 20, "<< /ColorSpace /DeviceRGB /BitsPerComponent 8 >>", junk,
       "/FlateDecode"},
      {"unknown filter", 100, 100, "<< /ColorSpace /DeviceGray /BitsPerComponent 8 >>", junk, "/Crypt42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QPDF pdf;
    // qpdf would otherwise print a warning for much of this broken input and bury a real test
    // failure.
    pdf.setSuppressWarnings(true);
    testsupport::startDocument(pdf);
    QPDFObjectHandle image = testsupport::addImage(pdf, c.width, c.height, c.dictionary, c.data, c.filter);
    testsupport::drawImage(pdf, image, 0, 0, 10, 10);
    ImageUseMap uses;
    ImageUse use;
    use.image = image.getObjGen();
    use.firstPage = 1;
    use.effectiveDpi = 5000;
    // Two points are 1/36 inch, so even the 10-pixel images count as 360 ppi, above the default
    // colour threshold of 225.
    use.drawings.push_back(ImageDrawing{1, 2, 2});
    uses[use.image] = use;
    // The data and the dictionary are both recorded before the first run. An image with its old
    // data but a changed /Width or /Filter would be damaged as well.
    const std::string before = rawData(image);
    const std::string dictionary = image.getDict().unparse();
    // Both rounds work on the same document and are compared with the same snapshot, so a change
    // made in the first round fails the second too. The gray round gives the pipeline a further
    // reason to decode.
    for (ColorConversion conversion : {ColorConversion::Keep, ColorConversion::Gray}) {
      Options options;
      options.colorConversion = conversion;
      options.forceRecompression = true;
      const auto result = optimizeImagesWithThreads(pdf, options, uses, 2);
      // An image that cannot be decoded is skipped, not reported as an error of the whole run. One
      // bad image must not cost the document its other savings.
      EXPECT_TRUE(result.ok()) << result.error;
      EXPECT_EQ(rawData(image), before);
      EXPECT_EQ(image.getDict().unparse(), dictionary);
    }
  }
}

TEST(ImagePipeline, BrokenSoftMaskEntryLeavesTheMaskAlone) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  testsupport::startDocument(pdf);
  QPDFObjectHandle image =
      testsupport::addImage(pdf, 400, 400, "<< /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 7 >>",
                            testpdf::flate(testpdf::bytes(testpdf::photo(400, 400, 1))), "/FlateDecode");
  testsupport::drawImage(pdf, image, 0, 0, 72, 72);
  ImageUseMap uses;
  testpdf::addUse(uses, image, 72, 72);
  const auto result = optimizeImagesWithThreads(pdf, Options{}, uses, 2);
  EXPECT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(intKey(image, "/Width"), 150);  // the image itself is fine and is downsampled
  // The number 7 is not a stream and cannot be followed as a mask. It stays in the dictionary,
  // while the image goes from 400 ppi over one inch to 150.
  EXPECT_EQ(image.getDict().getKey("/SMask").getIntValue(), 7);
}

// Colour conversion through lcms2 for an ICC-based image, and the device formulas for CMYK: the
// page keeps its look.
TEST_F(ImagePipelineTest, ColourConversionKeepsTheLook) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsUInt32Number size = 0;
  // The first call has no buffer and returns only the size needed. The string must have that size
  // before the second call writes into it, and the profile is closed only after that.
  cmsSaveProfileToMem(srgb, nullptr, &size);
  std::string profile(size, '\0');
  cmsSaveProfileToMem(srgb, profile.data(), &size);
  cmsCloseProfile(srgb);
  QPDFObjectHandle icc = pdf.newStream(profile);
  // An ICC-based colour space must state its number of components in /N, and it has to match the
  // three channels of the image that uses it.
  icc.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
  QPDFObjectHandle rgb =
      testsupport::addImage(pdf, 300, 200, "<< /BitsPerComponent 8 >>",
                            testpdf::flate(testpdf::bytes(testpdf::photo(300, 200, 3))), "/FlateDecode");
  QPDFObjectHandle space = QPDFObjectHandle::newArray();
  space.appendItem(QPDFObjectHandle::newName("/ICCBased"));
  space.appendItem(icc);
  rgb.getDict().replaceKey("/ColorSpace", space);
  QPDFObjectHandle cmyk =
      testsupport::addImage(pdf, 300, 200, "<< /ColorSpace /DeviceCMYK /BitsPerComponent 8 >>",
                            testpdf::flate(testpdf::bytes(testpdf::photo(300, 200, 4, 3))), "/FlateDecode");
  // The two images lie at heights 400 to 600 and 100 to 300, so they do not overlap and a fault in
  // either shows on the page.
  testsupport::drawImage(pdf, rgb, 20, 400, 300, 200);
  testsupport::drawImage(pdf, cmyk, 20, 100, 300, 200);
  testpdf::addUse(uses, rgb, 300, 200);
  testpdf::addUse(uses, cmyk, 300, 200);
  Options toGray;
  toGray.colorConversion = ColorConversion::Gray;
  // A gray page can pass against a coloured one because the similarity looks at brightness. It
  // does catch a conversion that makes the page lighter or darker in places.
  ImagePipelineStats stats = optimize(toGray, 0.97);
  EXPECT_EQ(stats.imagesConverted, 2);
  EXPECT_EQ(rgb.getDict().getKey("/ColorSpace").getName(), "/DeviceGray");
  EXPECT_EQ(cmyk.getDict().getKey("/ColorSpace").getName(), "/DeviceGray");
}

TEST_F(ImagePipelineTest, CmykToRgbLooksAsTheReaderShowedIt) {
  QPDFObjectHandle cmyk =
      testsupport::addImage(pdf, 300, 200, "<< /ColorSpace /DeviceCMYK /BitsPerComponent 8 >>",
                            testpdf::flate(testpdf::bytes(testpdf::photo(300, 200, 4, 3))), "/FlateDecode");
  testsupport::drawImage(pdf, cmyk, 20, 100, 300, 200);
  testpdf::addUse(uses, cmyk, 300, 200);
  Options toRgb;
  toRgb.colorConversion = ColorConversion::Rgb;
  optimize(toRgb, 0.97);
  EXPECT_EQ(cmyk.getDict().getKey("/ColorSpace").getName(), "/DeviceRGB");
  // Colours, not just structure: the rendered pixels stay close.
  PixelImage before = testpdf::render(dir.path("before.pdf"), 50),
             after = testpdf::render(dir.path("after.pdf"), 50);
  // The loop below indexes both renders with one counter, so equal sizes are a precondition and
  // not just a result to check.
  ASSERT_EQ(before.samples.size(), after.samples.size());
  double error = 0;
  // The samples are widened to int before subtraction, so a darker result does not wrap around.
  // The limit is a mean difference of 4 out of 255 over all channels.
  for (size_t i = 0; i < before.samples.size(); ++i) error += std::abs(before.samples[i] - after.samples[i]);
  EXPECT_LT(error / before.samples.size(), 4.0);
}

TEST(ImagePipeline, ParallelRunGivesTheSameDocumentAsASerialOne) {
  testsupport::TempDir dir;
  std::string outputs[2];
  // The images are built again for each run because the pipeline would have rewritten them. Run 0
  // uses one thread and run 1 six, over twelve images of differing size and kind, so that work can
  // finish in another order than it started.
  for (int run = 0; run < 2; ++run) {
    QPDF doc;
    testsupport::startDocument(doc);
    ImageUseMap uses;
    for (int i = 0; i < 12; ++i) {
      PixelImage content =
          i % 3 == 0 ? testpdf::screenshot(200 + i, 150, 5) : testpdf::photo(300 + i * 7, 200, 3, i);
      QPDFObjectHandle image = testsupport::addImage(doc, content.width, content.height,
                                                     "<< /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                                                     testpdf::flate(testpdf::bytes(content)), "/FlateDecode");
      testsupport::drawImage(doc, image, 20 * i, 20 * i, 100, 70);
      testpdf::addUse(uses, image, 100, 70);
    }
    ImagePipelineStats stats;
    const auto result = optimizeImagesWithThreads(doc, Options{}, uses, run == 0 ? 1 : 6);
    ASSERT_TRUE(result.ok()) << result.error;
    stats = result.value;
    EXPECT_EQ(stats.imagesExamined, 12);
    // Every image must have been rewritten, or the comparison at the end could pass on two
    // documents that nothing had touched.
    EXPECT_EQ(stats.imagesRewritten, 12);
    std::string path = dir.path("out" + std::to_string(run) + ".pdf");
    testsupport::writePdf(doc, path);
    std::ifstream in(path, std::ios::binary);
    outputs[run].assign(std::istreambuf_iterator<char>(in), {});
  }
  // Whole files are compared, so object order counts as well as image data: results must be stored
  // in an order that does not depend on which thread finished first.
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(ImagePipeline, LargeImageIsResampledWhileDecodedWithTheSameResult) {
  // 19.8 MB of samples: over the size that is resampled as qpdf decodes it. A cheap pattern with
  // detail in every direction is enough to show that both paths give the same pixels.
  PixelImage photo = testpdf::photo(3, 3, 3);
  // The small photo supplies the component count and pixel model. Its size and samples are then
  // replaced, and the three must agree: 3000 x 2200 pixels of 3 bytes.
  photo.width = 3000;
  photo.height = 2200;
  photo.samples.resize(size_t{3000} * 2200 * 3);
  // A row is 9000 bytes, so the first term rises along the row, the second rises down the image,
  // and the third adds scattered values from 0 to 31. Sums over 255 wrap, which adds sharp edges.
  for (size_t i = 0; i < photo.samples.size(); ++i)
    photo.samples[i] =
        static_cast<uint8_t>((i % 9000) / 40 + (i / 9000) / 10 + ((i * 2654435761u) >> 26 & 31));
  QPDF pdf;
  testsupport::startDocument(pdf);
  QPDFObjectHandle image =
      testsupport::addImage(pdf, 3000, 2200, "<< /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                            testpdf::flate(testpdf::bytes(photo)), "/FlateDecode");
  testsupport::drawImage(pdf, image, 0, 0, 720, 528);  // 300 ppi
  ImageUseMap uses;
  testpdf::addUse(uses, image, 720, 528);
  Options lossless;
  // JPEG would alter the pixels and make an exact comparison impossible, so only Flate and the
  // existing data are allowed. Colour reduction is off so that the result keeps three bytes per
  // pixel.
  lossless.continuousCompressions = maskOf({kFlate, kKeepExisting});
  lossless.reduceColorComplexity = false;
  const auto result = optimizeImagesWithThreads(pdf, lossless, uses, 2);
  ASSERT_TRUE(result.ok()) << result.error;
  ASSERT_EQ(intKey(image, "/Width"), 1500);
  // Undoes the Flate filter to get at the samples. The expected ones come from resampling the
  // whole image in memory in one go: ten inches at 150 ppi are 1500 px, and 2200 px shrink to
  // 1100.
  auto data = image.getStreamData(qpdf_dl_generalized);
  PixelImage expected = resampleArea(photo, 1500, 1100);
  // std::equal reads as many bytes from the data as are expected, 4,950,000, so the size has to be
  // confirmed first.
  ASSERT_EQ(data->getSize(), expected.samples.size());
  EXPECT_TRUE(std::equal(expected.samples.begin(), expected.samples.end(), data->getBuffer()));
}

// Real files with JPEG 2000, JBIG2 and encrypted streams, brought down to a low resolution so that
// every image has to be decoded; the result must look like the input at that resolution.
TEST(ImagePipeline, CorpusImagesThatNeedTheirDecoders) {
  struct Case {
    const char* file;
    const char* password;
    float resolution;
    const char* expectedFilter;
  } cases[] = {{"fc-balloon-jp2k.pdf", "", 36, "/DCTDecode"},
               {"ocrmypdf-linn.pdf", "", 50, "/JBIG2Decode"},
               {"pdfjs-issue3371.pdf", "ELXRTQWS", 20, ""}};
  // All files are looked for before any is processed, so a missing one skips the test as a whole
  // instead of after some of its cases.
  for (const Case& c : cases)
    if (testsupport::corpusFile(c.file).empty()) GTEST_SKIP() << testsupport::corpusMissing(c.file);
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string input = testsupport::corpusFile(c.file);
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(input.c_str(), c.password);
    Options options;
    for (Downsampling* d : {&options.color, &options.monochrome, &options.bitonal, &options.other})
      *d = {c.resolution, c.resolution};
    // Unlike in the built documents, the uses are read from the pages, so this also exercises the
    // path from page content to drawn size.
    ImageUseMap uses = collectImageUses(pdf);
    ImagePipelineStats stats;
    const auto result = optimizeImagesWithThreads(pdf, options, uses, 2);
    ASSERT_TRUE(result.ok()) << result.error;
    stats = result.value;
    EXPECT_GT(stats.imagesDownsampled, 0);
    // An empty expected filter means that the case makes no demand on the encoding. Otherwise
    // every image found in the document must have the given one.
    if (*c.expectedFilter) {
      for (const auto& [og, use] : uses) EXPECT_EQ(filterOf(pdf.getObject(og)), c.expectedFilter);
    }
    std::string output = dir.path("out.pdf");
    {
      QPDFWriter writer(pdf, output.c_str());
      // The output is written without encryption, since the check and the second render below open
      // it without a password. The inner block ends the writer's life before the file is read.
      writer.setPreserveEncryption(false);
      writer.write();
    }
    EXPECT_EQ(testpdf::qpdfCheck(output), 0);
    // Seen at the resolution it was brought to, the page looks as it did.
    int dpi = static_cast<int>(c.resolution);
    PixelImage before = testpdf::render(input, dpi, c.password), after = testpdf::render(output, dpi);
    ASSERT_TRUE(before.valid() && after.valid());
    EXPECT_GE(lumaSsim(before, after), 0.9);
  }
}

// The largest photo of this file (a 2560 x 1600 JPEG at 219 ppi) has foliage too fine for the
// check at every quality up to the highest within its stored size; brought to 144 ppi it still
// gets the profile's resolution, at the quality closest to holding, rather than staying whole.
TEST(ImagePipeline, CorpusPhotoNoQualityHoldsForStillGetsTheResolution) {
  const std::string input = testsupport::corpusFile("made-photos-jpeg-img2pdf.pdf");
  if (input.empty()) GTEST_SKIP() << testsupport::corpusMissing("made-photos-jpeg-img2pdf.pdf");
  QPDF pdf;
  pdf.processFile(input.c_str());
  // All uses are collected, but only those first seen on page 8 are passed on, so the other photos
  // are not processed. The ASSERT on the count makes the first entry the one under test.
  ImageUseMap all = collectImageUses(pdf), uses;
  for (const auto& [og, use] : all)
    if (use.firstPage == 8) uses.emplace(og, use);
  ASSERT_EQ(uses.size(), 1u);
  QPDFObjectHandle image = pdf.getObject(uses.begin()->first);
  const size_t stored = image.getRawStreamData()->getSize();
  Options medium;
  medium.imageQuality = 75;
  for (Downsampling* d : {&medium.color, &medium.monochrome, &medium.bitonal, &medium.other}) *d = {144, 144};
  const auto result = optimizeImagesWithThreads(pdf, medium, uses, 1);
  ASSERT_TRUE(result.ok()) << result.error;
  // 2560 px x 144 / 218.9 ppi is about 1684. The exact width shows that the image reached the
  // profile's resolution and not some size in between.
  EXPECT_EQ(intKey(image, "/Width"), 1684);
  EXPECT_EQ(filterOf(image), "/DCTDecode");
  EXPECT_LT(image.getRawStreamData()->getSize(), stored);
}

// A page thumbnail (lossless JPEG 2000 here) is re-encoded at its size; the drawn JPEG 2000 image
// stays, and loses only its XML and UUID boxes when metadata is stripped.
TEST(ImagePipeline, CorpusThumbnailAndJpegTwoThousandMetadata) {
  const std::string input = testsupport::corpusFile("fc-balloon-jp2k.pdf");
  if (input.empty()) GTEST_SKIP() << testsupport::corpusMissing("fc-balloon-jp2k.pdf");
  testsupport::TempDir dir;
  // The file is loaded afresh for each setting, because the first run has already replaced the
  // thumbnail's data.
  for (bool stripMetadata : {false, true}) {
    SCOPED_TRACE(stripMetadata ? "metadata stripped" : "metadata kept");
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(input.c_str());
    QPDFObjectHandle page = pdf.getAllPages().at(0);
    QPDFObjectHandle thumb = page.getKey("/Thumb");
    QPDFObjectHandle image = page.getKey("/Resources").getKey("/XObject").getKey("/Im0");
    ASSERT_TRUE(thumb.isStream() && image.isStream());
    const std::string thumbBefore = rawData(thumb), imageBefore = rawData(image);
    Options options;
    // The flag is added to the default ones, so the two runs differ in metadata alone.
    if (stripMetadata) options.strip |= kStripMetadata;
    ImageUseMap uses = collectImageUses(pdf);
    ImagePipelineStats stats;
    const auto result = optimizeImagesWithThreads(pdf, options, uses, 2);
    ASSERT_TRUE(result.ok()) << result.error;
    stats = result.value;

    EXPECT_LT(rawData(thumb).size(), thumbBefore.size() / 2);
    EXPECT_EQ(intKey(thumb, "/Width"), 78);
    EXPECT_EQ(intKey(thumb, "/Height"), 106);
    EXPECT_FALSE(thumb.getDict().hasKey("/Subtype"));
    const std::string imageAfter = rawData(image);
    // This image keeps its /Filter as an array, for which filterOf() would give an empty string,
    // so the first item is read directly.
    EXPECT_TRUE(image.getDict().getKey("/Filter").getArrayItem(0).isNameAndEquals("/JPXDecode"));
    if (!stripMetadata) {
      EXPECT_EQ(imageAfter, imageBefore);
      continue;
    }
    // The 100-byte uinf and 2,744-byte xml boxes go; the codestream stays byte for byte.
    EXPECT_EQ(imageAfter.size(), imageBefore.size() - 2844);
    EXPECT_EQ(imageAfter.find("<?xpacket"), std::string::npos);
    // The removed boxes shift everything after them, so equal data no longer has equal offsets
    // from the start. Counted from the end the last 100,000 bytes line up again.
    EXPECT_EQ(imageAfter.substr(imageAfter.size() - 100000), imageBefore.substr(imageBefore.size() - 100000));
    const std::string output = dir.path("out.pdf");
    testsupport::writePdf(pdf, output);
    EXPECT_EQ(testpdf::qpdfCheck(output), 0);
    PixelImage before = testpdf::render(input, 10), after = testpdf::render(output, 10);
    ASSERT_TRUE(before.valid() && after.valid());
    EXPECT_GE(lumaSsim(before, after), 0.9999);
  }
}

// The lossless thumbnail's data drawn as an image: without a /ColorSpace of its own its colours
// come from the data, which a new stream could not carry, so it stays as stored. And a thumbnail
// that is drawn as well keeps a thumbnail's colour space under a conversion to CMYK.
TEST(ImagePipeline, CorpusJpegTwoThousandColoursStayWhereTheyAre) {
  const std::string input = testsupport::corpusFile("fc-balloon-jp2k.pdf");
  if (input.empty()) GTEST_SKIP() << testsupport::corpusMissing("fc-balloon-jp2k.pdf");
  // Without `drawThumbnail` a separate copy of the data is drawn. With it the thumbnail's own
  // stream is drawn, so one object serves both as a thumbnail and as an image.
  for (bool drawThumbnail : {false, true}) {
    SCOPED_TRACE(drawThumbnail ? "thumbnail drawn" : "copy without colour space");
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(input.c_str());
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().at(0);
    QPDFObjectHandle thumb = page.getObjectHandle().getKey("/Thumb");
    QPDFObjectHandle drawn = thumb;
    Options options;
    if (drawThumbnail) {
      thumb.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
      thumb.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
      options.colorConversion = ColorConversion::Cmyk;
    } else {
      // The bytes are copied still encoded, so /Filter has to be copied with them. /ColorSpace is
      // left out on purpose, as that is the case under test.
      drawn = pdf.newStream(rawData(thumb));
      QPDFObjectHandle dict = drawn.getDict();
      dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
      dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
      for (const char* key : {"/Width", "/Height", "/BitsPerComponent", "/Filter"})
        dict.replaceKey(key, thumb.getDict().getKey(key));
    }
    const std::string before = rawData(drawn);
    page.getObjectHandle().getKey("/Resources").getKey("/XObject").replaceKey("/Tn", drawn);
    // Scales the unit square that an image fills to 78 x 106 points, one point per pixel of the
    // thumbnail. `false` appends this after the page's existing content.
    page.addPageContents(pdf.newStream("q 78 0 0 106 0 0 cm /Tn Do Q"), false);
    // The uses must be collected after the page has been changed, or the added drawing would not
    // be among them.
    ImageUseMap uses = collectImageUses(pdf);
    ImagePipelineStats stats;
    const auto result = optimizeImagesWithThreads(pdf, options, uses, 2);
    ASSERT_TRUE(result.ok()) << result.error;
    stats = result.value;
    if (drawThumbnail) {
      EXPECT_FALSE(thumb.getDict().getKey("/ColorSpace").isNameAndEquals("/DeviceCMYK"));
    } else {
      EXPECT_EQ(rawData(drawn), before);
      // Adding a colour space would also change the look, by overriding the colours given in the
      // data, so the dictionary is checked along with the bytes.
      EXPECT_FALSE(drawn.getDict().hasKey("/ColorSpace"));
    }
  }
}

}  // namespace
