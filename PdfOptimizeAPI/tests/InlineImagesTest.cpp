// Large inline images moved out of the content for the image pipeline; everything else as it was.
#include "InlineImages.h"
#include "PdfOptimizeAPI.h"

#include <Corpus.h>
#include <Files.h>
#include <PdfBuilder.h>
#include <Programs.h>
#include <TempDir.h>

#include <gtest/gtest.h>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <string>

namespace pdfopt {
namespace {

using testsupport::PdfBuilder;
using testsupport::TempDir;

// A gray gradient as inline image data, side x side pixels, drawn over one inch.
std::string inlineGradient(int side) {
  std::string data;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) data += static_cast<char>((x + y) * 255 / (2 * side));
  return "q 72 0 0 72 100 100 cm BI /W " + std::to_string(side) + " /H " + std::to_string(side) +
         " /BPC 8 /CS /G ID " + data + " EI Q";
}

const std::string kSmallInline = "q 10 0 0 10 0 0 cm BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02\x03\x04 EI Q";

std::string pageContent(QPDFObjectHandle page) {
  std::string out;
  Pl_String sink("content", nullptr, out);
  QPDFPageObjectHelper(page).pipeContents(&sink);
  return out;
}

std::string streamData(QPDFObjectHandle stream) {
  auto b = stream.getStreamData();
  return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

TEST(InlineImages, LargeOnesBecomeXObjectsInPagesAndForms) {
  PdfBuilder b;
  auto form = b.form(inlineGradient(100), "/Resources << >>", "[0 0 612 792]");
  // Without resources of its own a form cannot get an image: it stays as it is.
  auto inheriting = b.form(inlineGradient(100), "", "[0 0 612 792]");
  const std::string inheritingBefore = streamData(inheriting);
  auto shared =
      b.pdf().makeIndirectObject(b.object("<< /XObject << /Fm " + PdfBuilder::ref(form) + " >> >>"));
  auto first = b.addPage(inlineGradient(100) + " " + kSmallInline + " /Fm Do /Fi Do", "<< >>");
  first.replaceKey("/Resources", shared);
  // Text mentioning ID, and a small inline image: nothing to move.
  auto second = b.addPage("BT /F1 12 Tf (ID ) Tj ET " + kSmallInline, "<< >>");
  second.replaceKey("/Resources", shared);
  const std::string secondBefore = pageContent(second);

  EXPECT_EQ(externalizeLargeInlineImages(b.pdf(), 8192), 2);

  const std::string content = pageContent(first);
  EXPECT_EQ(content.find("/W 100"), std::string::npos) << "the large image is still inline";
  EXPECT_NE(content.find("/W 2"), std::string::npos) << "the small image must stay inline";
  QPDFPageObjectHelper page(first);
  auto images = page.getImages();
  ASSERT_EQ(images.size(), 1u);
  QPDFObjectHandle image = images.begin()->second;
  EXPECT_EQ(image.getDict().getKey("/Width").getIntValue(), 100);
  // The tokenizer counts the white space before EI as data; readers take width x height bytes.
  EXPECT_GE(streamData(image).size(), 100u * 100u);
  EXPECT_LE(streamData(image).size(), 100u * 100u + 1);
  EXPECT_EQ(streamData(form).find(" ID "), std::string::npos);
  EXPECT_EQ(QPDFPageObjectHelper(form).getImages().size(), 1u);
  EXPECT_EQ(streamData(inheriting), inheritingBefore);

  EXPECT_EQ(pageContent(second), secondBefore);
  EXPECT_EQ(second.getKey("/Resources").getObjGen(), shared.getObjGen());
}

// An 8-bit palette image of side x side pixels with the given colour space entry.
std::string inlinePaletteImage(int side, const std::string& space) {
  std::string data;
  for (int i = 0; i < side * side; ++i) data += static_cast<char>(i % 2);
  return "q 72 0 0 72 100 100 cm BI /W " + std::to_string(side) + " /H " + std::to_string(side) +
         " /BPC 8 /CS " + space + " ID " + data + " EI Q";
}

// What the new image XObjects must say for themselves: full names, and a palette's base as the
// space the page's resources give it; and a page without resources gets some to hold the image.
TEST(InlineImages, TheNewImagesNeedNothingOfTheContent) {
  struct Case {
    const char* name;
    std::string content;
    std::string resources;  // "" for a page without /Resources
    std::string space;      // the image's /ColorSpace afterwards
  } cases[] = {
      {"no resources", inlineGradient(100), "", "/DeviceGray"},
      {"abbreviated palette", inlinePaletteImage(100, "[/I /RGB 1 <ff000000ff00>]"), "<< >>",
       "[ /Indexed /DeviceRGB 1 <ff000000ff00> ]"},
      {"palette on a named base", inlinePaletteImage(100, "[/I /Cs1 1 <ff00ff00>]"),
       "<< /ColorSpace << /Cs1 [/CalGray << /WhitePoint [1 1 1] >>] >> >>",
       "[ /Indexed [ /CalGray << /WhitePoint [ 1 1 1 ] >> ] 1 <ff00ff00> ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    auto page = b.addPage(c.content, c.resources.empty() ? "<< >>" : c.resources);
    if (c.resources.empty()) page.removeKey("/Resources");
    ASSERT_EQ(externalizeLargeInlineImages(b.pdf(), 8192), 1);
    auto images = QPDFPageObjectHelper(page).getImages();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images.begin()->second.getDict().getKey("/ColorSpace").unparse(), c.space);
  }
}

TEST(InlineImages, ALargeInlineImageIsDownsampledLikeAnXObject) {
  TempDir dir;
  PdfBuilder b;
  b.addPage(inlineGradient(600) + " " + kSmallInline);  // 600 ppi
  b.save(dir.file("in.pdf"));
  PdfOptimizeObject* o = PdfOptimizeCreateObject();
  ASSERT_TRUE(PdfOptimizeOpenA(o, dir.file("in.pdf").c_str(), ""));
  ASSERT_TRUE(PdfOptimizeSaveAsA(o, dir.file("out.pdf").c_str(), "", "", -2));
  PdfOptimizeClose(o);
  PdfOptimizeDestroyObject(o);
  EXPECT_EQ(testsupport::qpdfCheckReport(dir.file("out.pdf")), "");
  EXPECT_LT(testsupport::fileSize(dir.file("out.pdf")), testsupport::fileSize(dir.file("in.pdf")) / 4);
  QPDF out;
  out.processFile(dir.file("out.pdf").c_str());
  QPDFPageObjectHelper page = QPDFPageDocumentHelper(out).getAllPages().at(0);
  auto images = page.getImages();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images.begin()->second.getDict().getKey("/Width").getIntValue(), 150);  // the default 150 ppi
}

}  // namespace
}  // namespace pdfopt
