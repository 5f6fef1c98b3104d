// The effective-resolution walk: how large each image is drawn, over every kind of content.
#include "content/ImageUses.h"

#include <Corpus.h>
#include <Files.h>
#include <PdfBuilder.h>
#include <Programs.h>
#include <TempDir.h>

#include <gtest/gtest.h>

#include <CaseName.h>

#include <functional>

namespace pdfopt::test {
namespace {

using namespace testsupport;

using B = PdfBuilder;

// Builds small PDFs, runs collectImageUses on them and checks what it reports for chosen images.
// Each table case builds a document and returns one image handle, and a shared parametrised test
// finds that image in the map by its object and generation number. Resolution is pixels divided by
// drawn size in inches, at 72 page units to the inch, after all matrices on the way to the image
// are applied. The separate tests cover what the table has no fields for: soft-mask links, visible
// areas, damaged content and drawing order.
struct WalkCase {
  const char* name;
  // Builds the document and returns the image whose use is checked.
  std::function<QPDFObjectHandle(PdfBuilder&)> build;
  // Highest value over the image's drawings, where each drawing counts with the lower of its two
  // axes.
  double dpi;
  // Counted from 1; 0 means the image is never drawn, and its list of drawings must then be empty.
  int firstPage;
};

// The entries go in as raw PDF text, so callers write the name and the reference themselves, as in
// "/Im " + B::ref(im).
std::string xobjects(const std::string& entries) {
  return "<< /XObject << " + entries + " >> >>";
}

const WalkCase kWalkCases[] = {
    {"600 px drawn at one inch",
     [](B& b) {
       auto im = b.image(600, 600);
       b.addPage("q 72 0 0 72 100 100 cm /Im Do Q", xobjects("/Im " + B::ref(im)));
       return im;
     },
     600, 1},
    {"lower axis counts",
     [](B& b) {
       auto im = b.image(600, 600);
       // 600 px over two inches is 300 dpi across, and over one inch 600 dpi down; the lower one
       // is expected.
       b.addPage("q 144 0 0 72 0 0 cm /Im Do Q", xobjects("/Im " + B::ref(im)));
       return im;
     },
     300, 1},
    {"rotated drawing",
     [](B& b) {
       auto im = b.image(600, 300);
       // The image's width runs along (0, 72), one inch for 600 px, and its height along (-144,
       // 0), two inches for 300 px. That gives 600 and 150 dpi, so the lengths of the matrix's
       // vectors count, not its diagonal.
       b.addPage("q 0 72 -144 0 300 300 cm /Im Do Q", xobjects("/Im " + B::ref(im)));
       return im;
     },
     150, 1},
    {"highest over uses and pages",
     [](B& b) {
       auto im = b.image(600, 600);
       auto res = xobjects("/Im " + B::ref(im));
       b.addPage("q 288 0 0 288 0 0 cm /Im Do Q", res);
       // The three drawings give 150, 300 and 600 dpi. The highest is on page 2, yet the first
       // page stays 1.
       b.addPage("q 144 0 0 144 0 0 cm /Im Do Q q 72 0 0 72 0 0 cm /Im Do Q", res);
       return im;
     },
     600, 1},
    {"cm operators accumulate and q/Q restore",
     [](B& b) {
       auto im = b.image(600, 600);
       // Q drops the 0.5 scale, leaving 2 * 36 = 72 units, or 600 dpi. Were the scale kept, the
       // result would be 1200.
       b.addPage("q 2 0 0 2 0 0 cm q 0.5 0 0 0.5 0 0 cm Q 36 0 0 36 0 0 cm /Im Do Q",
                 xobjects("/Im " + B::ref(im)));
       return im;
     },
     600, 1},
    {"form matrix and nesting",
     [](B& b) {
       auto im = b.image(600, 600);
       auto inner = b.form("72 0 0 72 0 0 cm /Im Do",
                           "/Matrix [2 0 0 2 0 0] /Resources " + xobjects("/Im " + B::ref(im)));
       auto outer = b.form("/In Do", "/Resources " + xobjects("/In " + B::ref(inner)));
       // The page scale 0.5, the inner form's /Matrix 2 and its own 72 multiply to 72 units, so
       // 600 dpi. The outer form adds no scale.
       b.addPage("q 0.5 0 0 0.5 0 0 cm /Out Do Q", xobjects("/Out " + B::ref(outer)));
       return im;
     },
     600, 1},
    {"form without resources uses its parent's",
     [](B& b) {
       auto im = b.image(600, 600);
       // With no /Resources of its own, the form can find /Im only in those of the page that draws
       // it.
       auto fm = b.form("144 0 0 144 0 0 cm /Im Do");
       b.addPage("/Fm Do", xobjects("/Im " + B::ref(im) + " /Fm " + B::ref(fm)));
       return im;
     },
     300, 1},
    {"form that draws itself ends",
     [](B& b) {
       auto im = b.image(600, 600);
       // Following the inner /Fm would recurse without end, and even one extra level would draw
       // the image at 36 units and report 1200 dpi. The walk must skip that call and still reach
       // the /Im after it.
       auto fm = b.form("q 0.5 0 0 0.5 0 0 cm /Fm Do Q 72 0 0 72 0 0 cm /Im Do");
       // The resources name the form itself, so they can be added only once the form exists and
       // has a reference.
       fm.getDict().replaceKey("/Resources", b.object(xobjects("/Im " + B::ref(im) + " /Fm " + B::ref(fm))));
       b.addPage("/Fm Do", xobjects("/Fm " + B::ref(fm)));
       return im;
     },
     600, 1},
    {"annotation appearance scaled onto its rectangle",
     [](B& b) {
       auto im = b.image(600, 600);
       // The 72-unit /BBox is stretched onto a 144-unit /Rect, so the image covers two inches and
       // comes to 300 dpi.
       auto ap =
           b.form("72 0 0 72 0 0 cm /Im Do", "/Resources " + xobjects("/Im " + B::ref(im)), "[0 0 72 72]");
       auto page = b.addPage("");
       page.replaceKey("/Annots", b.object("[<< /Type /Annot /Subtype /Stamp /Rect [100 100 244 "
                                           "244] /AP << /N " +
                                           B::ref(ap) + " >> >>]"));
       return im;
     },
     300, 1},
    {"tiling pattern through its matrix",
     [](B& b) {
       auto im = b.image(600, 600);
       // The pattern's /Matrix halves the 72-unit drawing to 36 units, half an inch, so 1200 dpi.
       auto pat = b.stream(
           "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 72 72] "
           "/XStep 72 /YStep 72 /Matrix [0.5 0 0 0.5 0 0] /Resources " +
               xobjects("/Im " + B::ref(im)) + " >>",
           "72 0 0 72 0 0 cm /Im Do");
       b.addPage("/Pattern cs /P1 scn 0 0 300 300 re f", "<< /Pattern << /P1 " + B::ref(pat) + " >> >>");
       return im;
     },
     1200, 1},
    {"Type 3 glyph",
     [](B& b) {
       auto im = b.image(600, 600);
       // The glyph draws at 1000 units; /FontMatrix brings that to 1 and the 36 Tf size to 36 page
       // units, so 1200 dpi.
       auto glyph = b.stream("<< >>", "1000 0 0 0 0 0 d1 1000 0 0 1000 0 0 cm /Im Do");
       auto font = b.object(
           "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
           "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a " +
           B::ref(glyph) +
           " >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
           "/Widths [1000] /Resources " +
           xobjects("/Im " + B::ref(im)) + " >>");
       b.addPage("BT /T3 36 Tf 100 100 Td (a) Tj ET",
                 "<< /Font << /T3 " + B::ref(b.pdf().makeIndirectObject(font)) + " >> >>");
       return im;
     },
     1200, 1},
    {"soft-mask group of a graphics state",
     [](B& b) {
       auto im = b.image(600, 600);
       auto group =
           b.form("144 0 0 144 0 0 cm /Im Do", "/Group << /S /Transparency /CS /DeviceGray >> /Resources " +
                                                   xobjects("/Im " + B::ref(im)));
       // No Do names the group; it is reached only through gs and the /SMask of that graphics
       // state.
       b.addPage("/GS1 gs 0 0 100 100 re f",
                 "<< /ExtGState << /GS1 << /SMask << /S /Luminosity /G " + B::ref(group) + " >> >> >> >>");
       return im;
     },
     300, 1},
    {"first used on page 2",
     [](B& b) {
       auto im = b.image(600, 600);
       b.addPage("");
       b.addPage("q 72 0 0 72 0 0 cm /Im Do Q", xobjects("/Im " + B::ref(im)));
       return im;
     },
     600, 2},
    {"listed in resources but never drawn",
     [](B& b) {
       auto im = b.image(600, 600);
       // The image must still have an entry in the map, with resolution 0 and page 0.
       b.addPage("0 0 10 10 re f", xobjects("/Im " + B::ref(im)));
       return im;
     },
     0, 0},
    {"soft mask follows its image",
     [](B& b) {
       auto mask = b.image(300, 300);
       // The mask fills the same one-inch square as its image, so its own 300 px make 300 dpi
       // while the image has 600. The mask is the handle returned and checked.
       auto im = b.image(600, 600, 3, "/SMask " + B::ref(mask));
       b.addPage("q 72 0 0 72 0 0 cm /Im Do Q", xobjects("/Im " + B::ref(im)));
       return mask;
     },
     300, 1},
    {"inherited page resources",
     [](B& b) {
       auto im = b.image(600, 600);
       auto page = b.addPage("q 72 0 0 72 0 0 cm /Im Do Q");
       // Without its own entry the page has to inherit /Resources from the /Pages node changed on
       // the next line.
       page.removeKey("/Resources");
       b.pdf().getRoot().getKey("/Pages").replaceKey("/Resources", b.object(xobjects("/Im " + B::ref(im))));
       return im;
     },
     600, 1},
};

class WalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkTest, EffectiveResolutionAndFirstPage) {
  const WalkCase& c = GetParam();
  PdfBuilder b;
  QPDFObjectHandle image = c.build(b);
  ImageUseMap uses = collectImageUses(b.pdf());
  auto it = uses.find(image.getObjGen());
  // Stops here if the image is missing, since the lines below dereference the iterator.
  ASSERT_NE(it, uses.end());
  EXPECT_NEAR(it->second.effectiveDpi, c.dpi, 0.01);
  EXPECT_EQ(it->second.firstPage, c.firstPage);
  EXPECT_EQ(it->second.drawings.empty(), c.firstPage == 0);
}

INSTANTIATE_TEST_SUITE_P(Walk, WalkTest, ::testing::ValuesIn(kWalkCases), testsupport::CaseName());

TEST(Walk, SoftMaskKnowsItsImage) {
  PdfBuilder b;
  auto mask = b.image(10, 10);
  auto im = b.image(20, 20, 3, "/SMask " + B::ref(mask));
  b.addPage("q 72 0 0 72 0 0 cm /Im Do Q", xobjects("/Im " + B::ref(im)));
  ImageUseMap uses = collectImageUses(b.pdf());
  EXPECT_TRUE(uses.at(mask.getObjGen()).isSoftMask);
  // The link goes from the mask back to its image; the image itself must not be marked as a mask.
  EXPECT_EQ(uses.at(mask.getObjGen()).maskedImage, im.getObjGen());
  EXPECT_FALSE(uses.at(im.getObjGen()).isSoftMask);
}

TEST(Walk, ClipIsMappedIntoImageSpace) {
  PdfBuilder b;
  auto im = b.image(100, 100);
  // The image covers 0..200 x 0..100; the clip keeps x 50..100 and the page cuts nothing.
  b.addPage("q 50 0 50 200 re W n 200 0 0 100 0 0 cm /Im Do Q", xobjects("/Im " + B::ref(im)));
  ImageUseMap uses = collectImageUses(b.pdf());
  const ImageUse& use = uses.at(im.getObjGen());
  ASSERT_EQ(use.drawings.size(), 1u);
  const ImageDrawing& d = use.drawings[0];
  EXPECT_TRUE(d.clipKnown);
  // Visible bounds are fractions of the image: 50 / 200 = 0.25 and 100 / 200 = 0.5. The clip is
  // taller than the image, so the full height 0 to 1 remains.
  EXPECT_NEAR(d.visibleX0, 0.25, 1e-9);
  EXPECT_NEAR(d.visibleX1, 0.5, 1e-9);
  EXPECT_NEAR(d.visibleY0, 0.0, 1e-9);
  EXPECT_NEAR(d.visibleY1, 1.0, 1e-9);
}

TEST(Walk, PageBoxClipsAndQRestoresClip) {
  PdfBuilder b;
  auto im = b.image(100, 100);
  // First drawing: the clip is restored by Q, so only the crop box (0..100) cuts it.
  b.addPage("q 0 0 10 10 re W n Q 400 0 0 400 -100 0 cm /Im Do", xobjects("/Im " + B::ref(im)),
            "[0 0 100 612]");
  ImageUseMap uses = collectImageUses(b.pdf());
  const ImageUse& use = uses.at(im.getObjGen());
  ASSERT_EQ(use.drawings.size(), 1u);
  // The image spans x -100 to 300, so the page's 0 to 100 is (0 + 100) / 400 = 0.25 to (100 + 100)
  // / 400 = 0.5. A clip left over from before Q would end at 110 / 400 = 0.275 instead.
  EXPECT_NEAR(use.drawings[0].visibleX0, 0.25, 1e-9);
  EXPECT_NEAR(use.drawings[0].visibleX1, 0.5, 1e-9);
}

// The cell repeats every 72 units over a 300-unit fill, so no single visible box fits every copy.
// The drawing must still be listed, with clipKnown false.
TEST(Walk, DrawingsInsidePatternsHaveNoKnownClip) {
  PdfBuilder b;
  auto im = b.image(60, 60);
  auto pat = b.stream(
      "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 72 72] /XStep 72 "
      "/YStep 72 /Resources " +
          xobjects("/Im " + B::ref(im)) + " >>",
      "72 0 0 72 0 0 cm /Im Do");
  b.addPage("/Pattern cs /P1 scn 0 0 300 300 re f", "<< /Pattern << /P1 " + B::ref(pat) + " >> >>");
  ImageUseMap uses = collectImageUses(b.pdf());
  const ImageUse& use = uses.at(im.getObjGen());
  ASSERT_FALSE(use.drawings.empty());
  EXPECT_FALSE(use.drawings[0].clipKnown);
}

TEST(Walk, DamagedContentDoesNotHideOtherPages) {
  PdfBuilder b;
  auto im = b.image(600, 600);
  auto page = b.addPage("q 72 0 0 72 0 0 cm /Im Do Q", xobjects("/Im " + B::ref(im)));
  // The stream claims Flate but holds plain text, so page 1 yields no drawing.
  page.getKey("/Contents")
      .replaceStreamData("not flate at all", b.object("/FlateDecode"), QPDFObjectHandle::newNull());
  b.addPage("q 144 0 0 144 0 0 cm /Im Do Q", xobjects("/Im " + B::ref(im)));
  b.pdf().setSuppressWarnings(true);
  ImageUseMap uses = collectImageUses(b.pdf());
  const ImageUse& use = uses.at(im.getObjGen());
  // Page 1 would have given first page 1 and 600 dpi, so 2 and 300 show that only the second page
  // was counted.
  EXPECT_EQ(use.firstPage, 2);
  EXPECT_NEAR(use.effectiveDpi, 300, 0.01);
}

TEST(Walk, UseOrderFollowsFirstDrawing) {
  PdfBuilder b;
  auto first = b.image(10, 10);
  auto second = b.image(10, 10);
  // The image created second is drawn first, so order must come from the content, not from names
  // or creation. Drawing /B again does not change its place, and /A gets 2.
  b.addPage("/B Do /A Do /B Do", xobjects("/A " + B::ref(first) + " /B " + B::ref(second)));
  auto uses = collectImageUses(b.pdf());
  EXPECT_EQ(uses.at(second.getObjGen()).useOrder, 1);
  EXPECT_EQ(uses.at(first.getObjGen()).useOrder, 2);
}

}  // namespace
}  // namespace pdfopt::test
