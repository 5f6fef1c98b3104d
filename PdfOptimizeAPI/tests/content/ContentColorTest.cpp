// Content colour conversion: operators rewritten in place, everything else byte for byte.
#include "content/ContentColors.h"
#include "content/ContentData.h"
#include "content/ContentResources.h"

#include <PdfBuilder.h>
#include <Programs.h>
#include <TempDir.h>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>
#include <lcms2.h>

using pdfopt::ColorConversion;
using testsupport::PdfBuilder;

namespace {

// Runs the content colour conversion on small documents built in memory and compares the resulting
// operators as exact text. convert sets only the target space in otherwise default options,
// converts the document in place and returns the first page's content, so tests look at forms and
// shadings through the handles they kept. A failed conversion is recorded as a test failure, but
// the helper still goes on to read the page. The last test also saves the converted file and
// expects an empty qpdf report.
std::string pageContent(QPDF& pdf) {
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  std::string data;
  pdfopt::streamData(pages.at(0).getObjectHandle().getKey("/Contents"), data);
  return data;
}

std::string convert(PdfBuilder& f, ColorConversion target) {
  pdfopt::Options o;
  o.colorConversion = target;
  const auto result = pdfopt::convertContentColors(f.pdf(), o);
  EXPECT_TRUE(result.ok()) << result.error;
  return pageContent(f.pdf());
}

// The first save has no buffer and only reports the size needed; the second fills a string of that
// size. The profile is closed after both.
std::string srgbProfile() {
  cmsHPROFILE p = cmsCreate_sRGBProfile();
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(p, nullptr, &size);
  std::string data(size, '\0');
  cmsSaveProfileToMem(p, data.data(), &size);
  cmsCloseProfile(p);
  return data;
}

}  // namespace

TEST(ContentColors, OperatorsAreRewrittenAndOtherBytesKept) {
  struct Case {
    ColorConversion target;
    std::string content;
    std::string expected;
  };
  static const char kImage[] = "BI /W 1 /H 1 /CS /RGB /BPC 8 ID \xff\x00\x00 EI";
  // The pixel data holds zero bytes, so a string made from the pointer alone would end early.
  // sizeof counts them, and the 1 taken off is the terminator.
  const std::string image(kImage, sizeof kImage - 1);
  // Gray is 0.3 red + 0.59 green + 0.11 blue, so pure blue becomes 0.11. To RGB, CMYK 0 0 0 0.5
  // becomes 1 - 0.5 in each channel. To CMYK, black goes to the K component alone. Replacing the
  // ICC space /CS0 also writes its starting black as "0 sc", which the /DeviceRGB case does not
  // need. Patterns and inline images keep their bytes.
  const std::vector<Case> cases = {
      {ColorConversion::Gray, "1 0 0 rg 0 0 10 10 re f", "0.3 g 0 0 10 10 re f"},
      {ColorConversion::Gray, "q 0 0 1 RG % note\n 2 w S Q", "q 0.11 G % note\n 2 w S Q"},
      {ColorConversion::Gray, "/DeviceRGB cs 0 1 0 sc f", "/DeviceGray cs 0.59 sc f"},
      {ColorConversion::Gray, "0 0 0 1 k 0.5 g", "0 g 0.5 g"},
      {ColorConversion::Gray, "/Pattern cs /P0 scn f", "/Pattern cs /P0 scn f"},
      {ColorConversion::Gray, "1 0 0 rg " + image + " f", "0.3 g " + image + " f"},
      {ColorConversion::Gray, "/CS0 cs 1 1 1 sc", "/DeviceGray cs 0 sc 1 sc"},
      {ColorConversion::Rgb, "0 1 0 0 k 1 0 0 rg 0.2 g", "1 0 1 rg 1 0 0 rg 0.2 g"},
      {ColorConversion::Rgb, "/DeviceCMYK CS 0 0 0 0.5 SC", "/DeviceRGB CS 0.5 0.5 0.5 SC"},
      {ColorConversion::Cmyk, "1 0 0 rg 0 0 0 RG", "0 1 1 0 k 0 0 0 1 K"},
      {ColorConversion::Keep, "1 0 0 rg", "1 0 0 rg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    // Conversion edits the document in place, so each case needs a fresh one.
    PdfBuilder f;
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /ColorSpace << >> >>");
    QPDFObjectHandle profile = f.stream("<< /N 3 >>", srgbProfile());
    resources.getKey("/ColorSpace")
        .replaceKey("/CS0", QPDFObjectHandle::newArray({QPDFObjectHandle::newName("/ICCBased"), profile}));
    testsupport::addPage(f.pdf(), c.content, resources);
    EXPECT_EQ(convert(f, c.target), c.expected);
  }
}

// The form uses sc without choosing a space, so its three operands only make sense under the
// caller's /DeviceRGB. Switching the caller to gray would leave three operands for a one-component
// space. The page and the form must both stay untouched, even the "0 0 1 rg" that could be
// converted alone, and convert still expects ok().
TEST(ContentColors, FormSettingColoursInItsCallersSpaceStopsTheConversion) {
  PdfBuilder f;
  QPDFObjectHandle form =
      f.stream("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>", "1 0 0 sc 0 0 5 5 re f");
  QPDFObjectHandle resources = QPDFObjectHandle::parse("<< >>");
  resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/X", form}}));
  testsupport::addPage(f.pdf(), "0 0 1 rg /DeviceRGB cs /X Do", resources);
  EXPECT_EQ(convert(f, ColorConversion::Gray), "0 0 1 rg /DeviceRGB cs /X Do");
  std::string data;
  pdfopt::streamData(form, data);
  EXPECT_EQ(data, "1 0 0 sc 0 0 5 5 re f");
}

TEST(ContentColors, FormsAndAxialShadingsAreConverted) {
  PdfBuilder f;
  QPDFObjectHandle form =
      f.stream("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>", "0 1 0 rg 0 0 5 5 re f");
  // The shading is an indirect object, so this handle shows the changes made through the page's
  // resources. With /N 1 the function is linear and gray is a weighted sum, so converting the two
  // end colours is enough: red /C0 becomes 0.3 and blue /C1 becomes 0.11.
  QPDFObjectHandle shading = f.pdf().makeIndirectObject(QPDFObjectHandle::parse(
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0]"
      " /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>"));
  QPDFObjectHandle resources = QPDFObjectHandle::parse("<< >>");
  resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/X", form}}));
  resources.replaceKey("/Shading", QPDFObjectHandle::newDictionary({{"/Sh", shading}}));
  testsupport::addPage(f.pdf(), "/X Do /Sh sh", resources);
  // The returned page text is not needed, since the page only names the form and the shading.
  convert(f, ColorConversion::Gray);
  std::string data;
  pdfopt::streamData(form, data);
  EXPECT_EQ(data, "0.59 g 0 0 5 5 re f");
  EXPECT_EQ(shading.getKey("/ColorSpace").getName(), "/DeviceGray");
  EXPECT_EQ(shading.getKey("/Function").getKey("/C0").unparse(), "[ 0.3 ]");
  EXPECT_EQ(shading.getKey("/Function").getKey("/C1").unparse(), "[ 0.11 ]");
  testsupport::TempDir dir;
  f.save(dir.path("colours.pdf"), {});
  EXPECT_EQ(testsupport::qpdfCheckReport(dir.path("colours.pdf")), "");
}
