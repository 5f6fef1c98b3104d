// Cropping images to what their drawings show: which documents qualify, and that the page looks
// exactly as before.
#include "TestImages.h"

#include <PdfBuilder.h>
#include <TempDir.h>
#include "content/ImageUses.h"
#include "images/ImageAnalysis.h"
#include "images/ImageClipping.h"
#include "images/ImageCodecs.h"
#include "images/ImagePipeline.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdlib>
#include <functional>
#include <string>

using namespace pdfopt;

namespace {

// Reads an integer from a stream's dictionary. A missing key or another type gives -1, which no
// real width or height can equal, so a comparison fails plainly instead of throwing.
int intKey(QPDFObjectHandle object, const char* key) {
  QPDFObjectHandle v = object.getDict().getKey(key);
  return v.isInteger() ? static_cast<int>(v.getIntValue()) : -1;
}

// Returns the decoded content of one page, counted from 0. /Contents must be a single stream, not
// an array of parts.
std::string pageContent(QPDF& pdf, int page = 0) {
  QPDFObjectHandle pageObject = pdf.getAllPages().at(page);
  QPDFObjectHandle contents = pageObject.getKey("/Contents");
  auto data = contents.getStreamData();
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// The share of pixels of one rendering that no pixel of the other matches within a pixel's
// distance. Readers place the pixels of an image drawn at another scale on whole device pixels, so
// a cropped image may land a device pixel off at places; anything else counts.
double unmatchedShare(const PixelImage& a, const PixelImage& b) {
  // Renderings of different size or channel count, or an invalid one, count as wholly unmatched,
  // so a failed rendering cannot pass as a good match.
  if (a.width != b.width || a.height != b.height || a.components != b.components || !a.valid()) return 1;
  const int comps = a.components;
  // Two pixels match when no channel differs by more than 8, which lets small rounding differences
  // through but not a change of colour.
  auto close = [&](const uint8_t* p, const uint8_t* q) {
    for (int c = 0; c < comps; ++c)
      if (std::abs(p[c] - q[c]) > 8) return false;
    return true;
  };
  // The search runs from a to b only. Several pixels of a may match the same pixel of b, and a
  // detail found only in b shows up just where it displaces something of a.
  size_t unmatched = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const uint8_t* p = a.samples.data() + (static_cast<size_t>(y) * a.width + x) * comps;
      bool matched = false;
      // Tries the 3 x 3 pixels around the same position and stops at the first match. Neighbours
      // outside the image are skipped, so a corner pixel has four candidates.
      for (int dy = -1; dy <= 1 && !matched; ++dy)
        for (int dx = -1; dx <= 1 && !matched; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= b.width || ny >= b.height) continue;
          matched = close(p, b.samples.data() + (static_cast<size_t>(ny) * b.width + nx) * comps);
        }
      if (!matched) ++unmatched;
    }
  return double(unmatched) / (double(a.width) * a.height);
}

// Neither downsampling nor a palette, which readers draw differently: only the crop changes.
Options cropOnly() {
  // Clipping itself is left at its default, which the cropping tests need to be on.
  Options options;
  options.color = Downsampling{};
  options.reduceColorComplexity = false;
  return options;
}

class ImageClippingTest : public testing::Test {
 protected:
  // Every test gets its own fixture and so a new one-page document. The page handle refers to the
  // object inside pdf, so changes made through it reach the file that is written.
  void SetUp() override {
    testsupport::startDocument(pdf, 400, 300);
    page = pdf.getAllPages().at(0);
  }

  // A 1600 x 1200 pixel image of flat colours and hard edges, drawn over the whole 400 x 300 point
  // page: stored losslessly, so any change on the page comes from where it is drawn, not from
  // its encoding, and finer than the renderings, which all reduce it.
  QPDFObjectHandle addScreenshot() {
    // 1600 pixels over 400 points are 4 pixels per point, or 288 per inch. The expected widths in
    // the tests follow from this ratio.
    PixelImage shot = testpdf::screenshot(1600, 1200, 6);
    return testsupport::addImage(pdf, 1600, 1200, "<< /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                                 testpdf::flate(testpdf::bytes(shot)), "/FlateDecode");
  }

  // The content is plain text, so filter and decode parameters are set to null. The page must
  // still have a single content stream.
  void setContent(const std::string& content) {
    page.getKey("/Contents")
        .replaceStreamData(content, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  }
  // Adds to the page's existing /XObject dictionary. The name given here is the one the content
  // has to use before Do.
  void addXObject(const std::string& name, QPDFObjectHandle object) {
    page.getKey("/Resources").getKey("/XObject").replaceKey(name, object);
  }

  // Runs the pipeline on uses found by the content walk and checks the promises: qpdf finds no
  // fault and the page renders as before.
  ImagePipelineStats optimize(Options options = cropOnly()) {
    // The pipeline changes pdf in place, so the reference file has to be written first. The uses
    // are also collected before the run, from the content as the test set it.
    testsupport::writePdf(pdf, dir.path("before.pdf"));
    ImageUseMap uses = collectImageUses(pdf);
    ImagePipelineStats stats;
    const auto result = optimizeImagesWithThreads(pdf, options, uses, 2);
    EXPECT_TRUE(result.ok()) << result.error;
    stats = result.value;
    testsupport::writePdf(pdf, dir.path("after.pdf"));
    EXPECT_EQ(testpdf::qpdfCheck(dir.path("after.pdf")), 0);
    // The 288 ppi image is reduced by 4 at 72 dpi, by 2.88 at 100 and by 1.92 at 150, so both
    // whole and uneven ratios are tried.
    for (int dpi : {72, 100, 150}) {
      SCOPED_TRACE(dpi);
      // The limit leaves room for edges that land a device pixel off, yet an image drawn at the
      // wrong place or scale falls below it.
      EXPECT_GE(channelSsim(render("before.pdf", dpi), render("after.pdf", dpi)), 0.97);
    }
    return stats;
  }

  PixelImage render(const char* name, int dpi) { return testpdf::render(dir.path(name), dpi); }

  QPDF pdf;
  QPDFObjectHandle page;
  testsupport::TempDir dir;
};

TEST_F(ImageClippingTest, ImageClippedToItsLeftHalfKeepsHalfItsPixels) {
  QPDFObjectHandle image = addScreenshot();
  addXObject("/Im0", image);
  // Drawn at one pixel per point, clipped to x < 200.
  setContent("q 0 0 200 300 re W n 400 0 0 300 0 0 cm /Im0 Do Q\n");
  ImagePipelineStats stats = optimize();
  EXPECT_EQ(stats.imagesCropped, 1);
  // Half the columns and a small margin; every row.
  EXPECT_GE(intKey(image, "/Width"), 800);
  // The clip shows 200 of 400 points, so 1600 * 200 / 400 = 800 columns are needed and up to 10
  // more are allowed as margin.
  EXPECT_LE(intKey(image, "/Width"), 810);
  EXPECT_EQ(intKey(image, "/Height"), 1200);
  // The image must still be drawn under its own name right after a matrix. Whether that matrix is
  // correct is checked by comparing the renderings.
  EXPECT_NE(pageContent(pdf).find(" cm /Im0 Do Q"), std::string::npos);
  // At four image pixels to a device pixel the reader's blocks start at the same columns in both,
  // so every pixel is as it was; at other scales they may fall a device pixel apart here and there.
  EXPECT_EQ(unmatchedShare(render("before.pdf", 72), render("after.pdf", 72)), 0.0);
  EXPECT_LT(unmatchedShare(render("before.pdf", 100), render("after.pdf", 100)), 0.02);
}

TEST_F(ImageClippingTest, CroppedOnlyWhereEveryDrawingHidesEnough) {
  // The part to keep has to cover what all drawings of the image show together, so one drawing can
  // prevent a crop that another would allow.
  struct Case {
    const char* name;
    const char* content;
    // Two halves that together show all 400 points leave nothing to cut, while a left quarter and
    // a lower left half still leave the right half hidden. A clip at 385 hides only 15 of 400
    // points, under 4 percent. In the last case the image starts at x = 300, so the page edge at
    // 400 hides three quarters of it.
    bool cropped;
  } cases[] = {
      {"one drawing unclipped",
       "q 0 0 200 300 re W n 400 0 0 300 0 0 cm /Im0 Do Q q 400 0 0 300 0 0 cm /Im0 Do Q", false},
      {"halves on two drawings",
       "q 0 0 200 300 re W n 400 0 0 300 0 0 cm /Im0 Do Q "
       "q 200 0 200 300 re W n 400 0 0 300 0 0 cm /Im0 Do Q",
       false},
      {"left quarter and left half",
       "q 0 0 100 300 re W n 400 0 0 300 0 0 cm /Im0 Do Q "
       "q 0 0 200 150 re W n 400 0 0 300 0 0 cm /Im0 Do Q",
       true},
      {"clip hides too little", "q 0 0 385 300 re W n 400 0 0 300 0 0 cm /Im0 Do Q", false},
      {"drawn in text", "q 0 0 200 300 re W n 400 0 0 300 0 0 cm BT /Im0 Do ET Q", false},
      {"name with another operand", "q 0 0 200 300 re W n 400 0 0 300 0 0 cm 1 /Im0 Do Q", false},
      {"unreadable content", "q 0 0 200 300 re W n 400 0 0 300 0 0 cm /Im0 Do Q ) >> }", false},
      {"page box clips it", "q 400 0 0 300 300 0 cm /Im0 Do Q", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a document of its own, so no drawing or resource from an earlier case can
    // affect the plan.
    QPDF local;
    testsupport::startDocument(local, 400, 300);
    QPDFObjectHandle localPage = local.getAllPages().at(0);
    // One pixel per point here, so the clip numbers in the cases can be read directly as pixel
    // columns.
    PixelImage shot = testpdf::screenshot(400, 300, 6);
    QPDFObjectHandle image =
        testsupport::addImage(local, 400, 300, "<< /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                              testpdf::flate(testpdf::bytes(shot)), "/FlateDecode");
    localPage.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
    localPage.getKey("/Contents")
        .replaceStreamData(c.content, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    ImageUseMap uses = collectImageUses(local);
    // Only the plan is made and nothing is rewritten. An image that must stay whole has no entry
    // in boxes, which are looked up by object and generation number.
    ClipPlan plan = planImageClipping(local, uses);
    EXPECT_EQ(plan.boxes.count(image.getObjGen()), c.cropped ? 1u : 0u);
  }
}

TEST_F(ImageClippingTest, FormDrawnTwiceIsRewrittenOnceForBothDrawings) {
  QPDFObjectHandle image = addScreenshot();
  // The form draws the image over its whole box under a name from its own resources. The clips lie
  // outside, in the page content, so what is visible is known only by following each drawing of
  // the form.
  QPDFObjectHandle form = pdf.newStream(std::string("q 400 0 0 300 0 0 cm /Pic Do Q\n"));
  form.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  form.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 400 300]"));
  form.getDict().replaceKey("/Resources", QPDFObjectHandle::parse("<< /XObject << >> >>"));
  // The image is put in as an existing object, since the parsed dictionary text cannot refer to
  // it. It is then the same object that intKey reads after the run.
  form.getDict().getKey("/Resources").getKey("/XObject").replaceKey("/Pic", image);
  addXObject("/Fm0", form);
  // The top-left quarter of the image on the left of the page, its bottom-left quarter on the
  // right: its left half is all that shows.
  setContent(
      "q 0 150 100 150 re W n 0.5 0 0 1 0 0 cm /Fm0 Do Q "
      "q 200 0 100 150 re W n 0.5 0 0 1 200 0 cm /Fm0 Do Q\n");
  // The form's matrix halves x, so the image is 200 points wide in each drawing and a clip of 100
  // points shows its left half. One drawing shows the upper rows and the other the lower ones:
  // together 800 columns and all 1200 rows.
  ImagePipelineStats stats = optimize();
  EXPECT_EQ(stats.imagesCropped, 1);
  EXPECT_LE(intKey(image, "/Width"), 810);
  EXPECT_EQ(intKey(image, "/Height"), 1200);
  // The crop is made inside the form's own stream, which both drawings share. Correcting the
  // matrix once per drawing would apply it twice, and the renderings would no longer agree.
  auto data = form.getStreamData();
  std::string content(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  EXPECT_NE(content.find(" cm /Pic Do Q"), std::string::npos);
}

TEST_F(ImageClippingTest, PageContentsInPartsBecomeOneStream) {
  QPDFObjectHandle image = addScreenshot();
  addXObject("/Im0", image);
  QPDFObjectHandle parts = QPDFObjectHandle::newArray();
  // The cuts fall between operators and, for the image, between its name and Do. No single part
  // holds the whole drawing, so the parts have to be read as one content.
  for (const char* part : {"q 0 0 200 300 re W n", "400 0 0 300 0 0 cm /Im0", "Do Q"})
    parts.appendItem(pdf.newStream(std::string(part)));
  page.replaceKey("/Contents", parts);
  ImagePipelineStats stats = optimize();
  EXPECT_EQ(stats.imagesCropped, 1);
  // Stops the test here if the parts were not joined, because pageContent needs a single stream.
  ASSERT_TRUE(page.getKey("/Contents").isStream());
  // The line break is where the second part met the third: joined parts need white space between
  // them, or the name and the operator would run together as /Im0Do.
  EXPECT_NE(pageContent(pdf).find(" cm /Im0\nDo Q"), std::string::npos);
}

TEST_F(ImageClippingTest, LargeImageIsCutWhileItIsReadAndDownsampled) {
  // Too large to be decoded whole: cut and resampled row by row.
  PixelImage photo = testpdf::photo(2600, 2200, 3);
  QPDFObjectHandle image =
      testsupport::addImage(pdf, 2600, 2200, "<< /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                            testpdf::flate(testpdf::bytes(photo)), "/FlateDecode");
  addXObject("/Im0", image);
  setContent("q 0 0 100 300 re W n 400 0 0 300 0 0 cm /Im0 Do Q\n");  // the left quarter
  // Default options keep downsampling on, unlike cropOnly(), so the cut and the change of size
  // both apply to the same image.
  Options options;                                                    // 468 ppi brought down to 150
  ImagePipelineStats stats = optimize(options);
  EXPECT_EQ(stats.imagesCropped, 1);
  // One image counts in both totals, as it is cut and reduced in the same run.
  EXPECT_EQ(stats.imagesDownsampled, 1);
  // 660 of 2600 columns kept, then scaled by 150 / 468.
  EXPECT_NEAR(intKey(image, "/Width"), 660 * 150.0 / 468, 4);
  // Down the page the image has 2200 pixels over 300 points, or 528 ppi, but the height is
  // expected to shrink by the same factor as the width: 2200 * 150 / 468 is about 705 rows. The
  // clip hides no rows, so none are cut.
  EXPECT_NEAR(intKey(image, "/Height"), 2200 * 150.0 / 468, 2);
}

TEST_F(ImageClippingTest, SoftMaskIsCroppedWithItsImage) {
  PixelImage alpha = testpdf::screenshot(200, 150, 3);
  PixelImage gray;
  gray.width = 200;
  gray.height = 150;
  // Takes the first of the three channels of each pixel, giving 200 * 150 one-byte samples for the
  // mask.
  for (size_t i = 0; i < alpha.samples.size(); i += 3) gray.samples.push_back(alpha.samples[i]);
  QPDFObjectHandle mask =
      testsupport::addImage(pdf, 200, 150, "<< /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                            testpdf::flate(testpdf::bytes(gray)), "/FlateDecode");
  QPDFObjectHandle image = addScreenshot();
  // The mask has to be attached before the uses are collected, so that it is known to belong to
  // this image.
  image.getDict().replaceKey("/SMask", mask);
  addXObject("/Im0", image);
  setContent("q 0 0 200 300 re W n 400 0 0 300 0 0 cm /Im0 Do Q\n");
  ImagePipelineStats stats = optimize();
  // The mask is an image object of its own and is counted separately.
  EXPECT_EQ(stats.imagesCropped, 2);
  // The mask keeps the same part of the unit square at its own resolution, an eighth of the
  // image's: the cut falls between pixels of both.
  EXPECT_EQ(intKey(mask, "/Width") * 8, intKey(image, "/Width"));
  // The clip leaves every row visible, so only the width shrinks. A mask of 101 columns, for
  // example, would go with an image of 808, inside the margin allowed for the left half.
  EXPECT_EQ(intKey(mask, "/Height"), 150);
}

TEST_F(ImageClippingTest, JpegIsCutOnWholeBlocks) {
  PixelImage photo = testpdf::photo(400, 300, 3);
  QPDFObjectHandle image =
      testsupport::addImage(pdf, 400, 300, "<< /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                            encodeJpegImage(photo, 80)->data, "/DCTDecode");
  addXObject("/Im0", image);
  // One pixel per point: the clip shows columns 0 to 129, and 130 is not a multiple of 16.
  setContent("q 0 0 130 300 re W n 400 0 0 300 0 0 cm /Im0 Do Q\n");
  testsupport::writePdf(pdf, dir.path("before.pdf"));
  ImageUseMap uses = collectImageUses(pdf);
  // The plan is made here directly, so that the width after the run can be compared with the box
  // that was planned.
  ClipPlan plan = planImageClipping(pdf, uses);
  ASSERT_EQ(plan.boxes.count(image.getObjGen()), 1u);
  const PixelBox box = plan.boxes.at(image.getObjGen());
  EXPECT_EQ(box.x0, 0);
  // JPEG with reduced colour resolution stores units of up to 16 x 16 pixels, so the cut must fall
  // on such a boundary. The first one that keeps all 130 columns is 144, as 128 would lose two.
  EXPECT_EQ(box.x1 % 16, 0);
  EXPECT_GE(box.x1, 130);
  ImagePipelineStats stats;
  Options options;
  options.color = Downsampling{};
  const auto result = optimizeImagesWithThreads(pdf, options, uses, 1);
  ASSERT_TRUE(result.ok()) << result.error;
  stats = result.value;
  EXPECT_EQ(stats.imagesCropped, 1);
  // x0 is 0 and x1 is the first column not kept, so the new width equals x1.
  EXPECT_EQ(intKey(image, "/Width"), box.x1);
  testsupport::writePdf(pdf, dir.path("after.pdf"));
  EXPECT_EQ(testpdf::qpdfCheck(dir.path("after.pdf")), 0);
  // A lower brightness score would mean the kept blocks were moved or damaged. A little room is
  // left for how the reader scales the two images.
  EXPECT_GE(
      lumaSsim(testpdf::render(dir.path("before.pdf"), 100), testpdf::render(dir.path("after.pdf"), 100)),
      0.98);
}

TEST_F(ImageClippingTest, ImagesTheRewriteCannotReachStayWhole) {
  // Before setUp runs, the page draws the image clipped to its left half, which by itself would be
  // cropped. Each case adds one further use that must prevent it.
  struct Case {
    const char* name;
    // The handles are passed by value but refer to the same objects, so changes made in setUp
    // reach the document.
    std::function<void(QPDF&, QPDFObjectHandle onPage, QPDFObjectHandle image)> setUp;
  } cases[] = {
      {"drawn in a tiling pattern",
       [](QPDF& doc, QPDFObjectHandle onPage, QPDFObjectHandle image) {
         // The pattern draws the same image without a clip. Cropped data drawn with this unchanged
         // matrix would be stretched over the full 400 points.
         QPDFObjectHandle pattern = doc.newStream(std::string("q 400 0 0 300 0 0 cm /Im0 Do Q"));
         pattern.getDict().replaceKey("/PatternType", QPDFObjectHandle::newInteger(1));
         pattern.getDict().replaceKey("/PaintType", QPDFObjectHandle::newInteger(1));
         pattern.getDict().replaceKey("/TilingType", QPDFObjectHandle::newInteger(1));
         pattern.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 400 300]"));
         pattern.getDict().replaceKey("/XStep", QPDFObjectHandle::newInteger(400));
         pattern.getDict().replaceKey("/YStep", QPDFObjectHandle::newInteger(300));
         pattern.getDict().replaceKey("/Resources", QPDFObjectHandle::parse("<< /XObject << >> >>"));
         pattern.getDict().getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
         onPage.getKey("/Resources").replaceKey("/Pattern", QPDFObjectHandle::parse("<< >>"));
         // The content reaches the pattern by the name /P0 through the page's resources, while the
         // pattern finds /Im0 in its own.
         onPage.getKey("/Resources").getKey("/Pattern").replaceKey("/P0", pattern);
         onPage.getKey("/Contents")
             .replaceStreamData(
                 "q 0 0 200 300 re W n 400 0 0 300 0 0 cm /Im0 Do Q "
                 "/Pattern cs /P0 scn 0 0 100 100 re f",
                 QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
       }},
      {"also the page thumbnail",
       [](QPDF&, QPDFObjectHandle onPage, QPDFObjectHandle image) { onPage.replaceKey("/Thumb", image); }},
      {"a name meaning another image where the form is drawn again",
       [](QPDF& doc, QPDFObjectHandle onPage, QPDFObjectHandle image) {
         // A form without resources of its own uses those of whatever draws it.
         QPDFObjectHandle form = doc.newStream(std::string("q 400 0 0 300 0 0 cm /Im0 Do Q"));
         form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
         // The form's box hides the right half, so the page's direct drawing of the form would by
         // itself allow a crop.
         form.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 200 300]"));
         // Sixteen bytes, one for each pixel of a 4 x 4 gray image.
         QPDFObjectHandle other = testsupport::addImage(
             doc, 4, 4, "<< /ColorSpace /DeviceGray /BitsPerComponent 8 >>", std::string(16, '\x80'));
         QPDFObjectHandle outer = doc.newStream(std::string("/Fm0 Do"));
         outer.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
         outer.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 400 300]"));
         outer.getDict().replaceKey("/Resources", QPDFObjectHandle::parse("<< /XObject << >> >>"));
         // Inside outer, /Im0 means the small image, and the form drawn from there picks that one
         // up. A matrix corrected for the cropped image would draw the small one in the wrong
         // place, and the form has only one stream for both.
         outer.getDict().getKey("/Resources").getKey("/XObject").replaceKey("/Im0", other);
         outer.getDict().getKey("/Resources").getKey("/XObject").replaceKey("/Fm0", form);
         QPDFObjectHandle xobjects = onPage.getKey("/Resources").getKey("/XObject");
         xobjects.replaceKey("/Fm0", form);
         // The page draws /Fm0 directly and again through /Fm1, so the same form runs once with
         // each meaning of /Im0.
         xobjects.replaceKey("/Fm1", outer);
         onPage.getKey("/Contents")
             .replaceStreamData("/Fm0 Do /Fm1 Do", QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
         (void)image;
       }},
      {"its soft mask serves another image too",
       [](QPDF& doc, QPDFObjectHandle onPage, QPDFObjectHandle image) {
         QPDFObjectHandle mask = testsupport::addImage(
             doc, 4, 4, "<< /ColorSpace /DeviceGray /BitsPerComponent 8 >>", std::string(16, '\xff'));
         image.getDict().replaceKey("/SMask", mask);
         QPDFObjectHandle other = testsupport::addImage(
             doc, 4, 4, "<< /ColorSpace /DeviceGray /BitsPerComponent 8 >>", std::string(16, '\x80'));
         // Both images now point to one mask object. Cutting it to suit the first would change how
         // the second is masked, and cutting only the first would leave its mask misaligned.
         other.getDict().replaceKey("/SMask", mask);
         onPage.getKey("/Resources").getKey("/XObject").replaceKey("/Im1", other);
         onPage.getKey("/Contents")
             .replaceStreamData(
                 "q 0 0 200 300 re W n 400 0 0 300 0 0 cm /Im0 Do Q q 10 0 0 10 0 0 cm /Im1 Do Q",
                 QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPDF local;
    testsupport::startDocument(local, 400, 300);
    QPDFObjectHandle localPage = local.getAllPages().at(0);
    PixelImage shot = testpdf::screenshot(400, 300, 6);
    QPDFObjectHandle image =
        testsupport::addImage(local, 400, 300, "<< /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                              testpdf::flate(testpdf::bytes(shot)), "/FlateDecode");
    localPage.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
    localPage.getKey("/Contents")
        .replaceStreamData("q 0 0 200 300 re W n 400 0 0 300 0 0 cm /Im0 Do Q", QPDFObjectHandle::newNull(),
                           QPDFObjectHandle::newNull());
    // Runs after the basic page is complete, because some cases replace its content or add to its
    // resources. The uses must be collected only after this.
    c.setUp(local, localPage, image);
    ImageUseMap uses = collectImageUses(local);
    Options options;
    options.color = Downsampling{};
    ImagePipelineStats stats;
    const auto result = optimizeImagesWithThreads(local, options, uses, 1);
    ASSERT_TRUE(result.ok()) << result.error;
    stats = result.value;
    // The counter and the stored width are both checked, so neither an uncounted crop nor a change
    // of size can go unnoticed.
    EXPECT_EQ(stats.imagesCropped, 0);
    EXPECT_EQ(intKey(image, "/Width"), 400);
  }
}

TEST_F(ImageClippingTest, NothingIsCroppedWhenTheOptionIsOff) {
  QPDFObjectHandle image = addScreenshot();
  addXObject("/Im0", image);
  setContent("q 0 0 200 300 re W n 400 0 0 300 0 0 cm /Im0 Do Q\n");
  Options options = cropOnly();
  // The drawing is the one that loses half its columns when clipping is on, so the option alone
  // accounts for the width staying at 1600.
  options.clipImages = false;
  ImagePipelineStats stats = optimize(options);
  EXPECT_EQ(stats.imagesCropped, 0);
  EXPECT_EQ(intKey(image, "/Width"), 1600);
}

}  // namespace
