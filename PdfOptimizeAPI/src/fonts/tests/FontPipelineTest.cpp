// The font steps on fixture documents: smaller output that extracts and renders the same.
#include "FontFixtures.h"

#include "fonts/FontPipeline.h"
#include "fonts/FontUsage.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <filesystem>

using namespace fonttest;

namespace {

struct Result {
  std::string path;
  pdfopt::FontPipelineStats stats;
  std::unique_ptr<QPDF> pdf;
};

pdfopt::Options onlyFonts() {
  pdfopt::Options o;
  o.subsetFonts = o.mergeEmbeddedFonts = o.convertToCFF = o.removeStandardFonts = false;
  return o;
}

Result optimize(const std::string& input, const pdfopt::Options& options) {
  Result r;
  r.pdf = std::make_unique<QPDF>();
  r.pdf->processFile(input.c_str());
  std::string error;
  EXPECT_TRUE(pdfopt::optimizeFonts(*r.pdf, options, &r.stats, &error)) << error;
  r.path = input.substr(0, input.size() - 4) + "-out.pdf";
  QPDFWriter w(*r.pdf, r.path.c_str());
  w.setStaticID(true);
  w.write();
  return r;
}

QPDFObjectHandle pageFont(QPDF& pdf, const std::string& name, int page = 0) {
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  return pages.at(size_t(page)).getObjectHandle().getKey("/Resources").getKey("/Font").getKey(name);
}

std::string baseFont(QPDFObjectHandle font) {
  return font.getKey("/BaseFont").getName();
}

void expectLooksTheSame(const std::string& before, const std::string& after) {
  EXPECT_TRUE(qpdfCheckPasses(after));
  EXPECT_EQ(extractText(before), extractText(after));
  const std::string a = renderPage(before), b = renderPage(after);
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a.rfind("FAILED", 0), std::string::npos);
  EXPECT_TRUE(a == b) << "page renders differently";
}

pdfopt::Options subsetting() {
  auto o = onlyFonts();
  o.subsetFonts = true;
  return o;
}

}  // namespace

TEST(FontSubset, SimpleAndCompositeFontsKeepTheGlyphsTheyShow) {
  struct Case {
    const char* name;
    std::function<QPDFObjectHandle(Fixture&)> font;
    std::function<std::string(const std::string&)> show;  // text -> string operand
  };
  auto literal = [](const std::string& t) { return "(" + t + ")"; };
  const std::vector<Case> cases = {
      {"TrueType",
       [](Fixture& f) { return f.simpleFont(kDejaVuSans, Fixture::Program::TrueType, "DejaVuSans"); },
       literal},
      {"OpenTypeCff",
       [](Fixture& f) { return f.simpleFont(kNimbusSans, Fixture::Program::OpenTypeCff, "NimbusSans"); },
       literal},
      {"BareCff",
       [](Fixture& f) { return f.simpleFont(kNimbusSans, Fixture::Program::BareCff, "NimbusSans"); },
       literal},
      {"Type0Identity", [](Fixture& f) { return f.identityFont(kDejaVuSans, "DejaVuSans"); },
       [](const std::string& t) { return Fixture::glyphString(kDejaVuSans, t); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    QPDFObjectHandle font = c.font(f);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", font}}));
    f.addPage("BT /F1 28 Tf 20 120 Td " + c.show("Hello, Wide") + " Tj 0 -40 Td [" + c.show("qu") + " -120 " +
                  c.show("ay!") + "] TJ ET",
              resources);
    const std::string input = f.save(std::string(c.name) + ".pdf");
    const std::string before = programBytes(font);

    Result r = optimize(input, subsetting());
    EXPECT_EQ(r.stats.fontsSubset, 1);
    QPDFObjectHandle out = pageFont(*r.pdf, "/F1");
    EXPECT_LT(programBytes(out).size(), before.size() / 4);
    EXPECT_LT(std::filesystem::file_size(r.path), std::filesystem::file_size(input));
    EXPECT_EQ(baseFont(out).size(), std::string(c.name) == std::string("TrueType") ||
                                            std::string(c.name) == std::string("Type0Identity")
                                        ? std::string("/ABCDEF+DejaVuSans").size()
                                        : std::string("/ABCDEF+NimbusSans").size());
    EXPECT_EQ(baseFont(out)[7], '+');
    expectLooksTheSame(input, r.path);
  }
}

TEST(FontSubset, FormInheritingThePageFontKeepsItsGlyphs) {
  // The form shows text without Tf: it draws with the font its caller set.
  Fixture f;
  QPDFObjectHandle font = f.simpleFont(kDejaVuSans, Fixture::Program::TrueType, "DejaVuSans");
  QPDFObjectHandle form = f.stream("(Zyx) Tj", "<< /Type /XObject /Subtype /Form /BBox [0 0 400 200] >>");
  QPDFObjectHandle resources = QPDFObjectHandle::parse("<< >>");
  resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", font}}));
  resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/X1", form}}));
  f.addPage("BT /F1 30 Tf 20 100 Td (ab) Tj /X1 Do ET", resources);
  const std::string input = f.save("inherit.pdf");
  Result r = optimize(input, subsetting());
  EXPECT_EQ(r.stats.fontsSubset, 1);
  expectLooksTheSame(input, r.path);
}

TEST(FontSubset, FontsTheProgramMustKeepWholeStayUntouched) {
  // Each case makes a font whose program must stay as it is.
  struct Case {
    const char* name;
    std::function<void(Fixture&, QPDFObjectHandle font)> setup;
  };
  const std::vector<Case> cases = {
      {"form default resources",
       [](Fixture& f, QPDFObjectHandle font) {
         QPDFObjectHandle acroform = QPDFObjectHandle::parse("<< /Fields [] /DA (/Helv 0 Tf 0 g) >>");
         acroform.replaceKey("/DR", QPDFObjectHandle::parse("<< >>"));
         acroform.getKey("/DR").replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/Helv", font}}));
         f.pdf().getRoot().replaceKey("/AcroForm", f.pdf().makeIndirectObject(acroform));
       }},
      {"already subset",
       [](Fixture&, QPDFObjectHandle font) {
         font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/QWERTY+DejaVuSans"));
       }},
      {"font reachable only where no content is read",
       [](Fixture& f, QPDFObjectHandle font) {
         // A second font dictionary over the same program, kept in the catalog.
         QPDFObjectHandle other = f.pdf().makeIndirectObject(font.shallowCopy());
         other.replaceKey("/Encoding", QPDFObjectHandle::newName("/MacRomanEncoding"));
         f.pdf().getRoot().replaceKey("/Elsewhere", other);
       }},
      {"unknown glyph name in differences",
       [](Fixture&, QPDFObjectHandle font) {
         font.replaceKey("/Encoding", QPDFObjectHandle::parse(
                                          "<< /BaseEncoding /WinAnsiEncoding /Differences [72 /Hfancy] >>"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    QPDFObjectHandle font = f.simpleFont(kDejaVuSans, Fixture::Program::TrueType, "DejaVuSans");
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< >>");
    resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", font}}));
    f.addPage("BT /F1 30 Tf 20 100 Td (Hello) Tj ET", resources);
    c.setup(f, font);
    const std::string input = f.save("untouched.pdf");
    const std::string before = programBytes(font);
    Result r = optimize(input, subsetting());
    EXPECT_EQ(r.stats.fontsSubset, 0);
    EXPECT_EQ(programBytes(pageFont(*r.pdf, "/F1")), before);
  }
}

TEST(FontSubset, UnreadableContentLeavesEveryFontAlone) {
  Fixture f;
  QPDFObjectHandle font = f.simpleFont(kDejaVuSans, Fixture::Program::TrueType, "DejaVuSans");
  QPDFObjectHandle resources = QPDFObjectHandle::parse("<< >>");
  resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", font}}));
  f.addPage("BT /F1 30 Tf 20 100 Td (Hello) Tj ET", resources);
  // A second page whose content stream cannot be decoded.
  QPDFObjectHandle page2 = f.addPage("", resources);
  page2.getKey("/Contents")
      .replaceStreamData("garbage", QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
  const std::string input = f.save("unreadable.pdf");
  Result r = optimize(input, subsetting());
  EXPECT_EQ(r.stats.fontsSubset, 0);
}

TEST(FontMerge, IdenticalProgramsAreStoredOnceAndSubsetTogether) {
  Fixture f;
  QPDFObjectHandle a = f.simpleFont(kDejaVuSans, Fixture::Program::TrueType, "DejaVuSans");
  QPDFObjectHandle b = f.simpleFont(kDejaVuSans, Fixture::Program::TrueType, "DejaVuSans");
  QPDFObjectHandle resources = QPDFObjectHandle::parse("<< >>");
  resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", a}, {"/F2", b}}));
  f.addPage("BT /F1 30 Tf 20 100 Td (Alpha) Tj /F2 30 Tf 0 -40 Td (Omega) Tj ET", resources);
  const std::string input = f.save("merge.pdf");

  auto options = onlyFonts();
  options.mergeEmbeddedFonts = true;
  Result merged = optimize(input, options);
  EXPECT_EQ(merged.stats.fontsMerged, 1);
  auto pa = pdfopt::fontPrograms(pageFont(*merged.pdf, "/F1"));
  auto pb = pdfopt::fontPrograms(pageFont(*merged.pdf, "/F2"));
  ASSERT_EQ(pa.size(), 1u);
  ASSERT_EQ(pb.size(), 1u);
  EXPECT_EQ(pa[0].getObjGen(), pb[0].getObjGen());
  EXPECT_LT(std::filesystem::file_size(merged.path), std::filesystem::file_size(input) * 2 / 3);

  options.subsetFonts = true;
  Result both = optimize(input, options);
  EXPECT_EQ(both.stats.fontsSubset, 1);
  expectLooksTheSame(input, both.path);
}

TEST(FontStandard, EmbeddedStandardFontsGoOnlyWhenTheReaderCopyDrawsTheSame) {
  struct Case {
    const char* name;
    const char* baseFont;
    const char* extra;  // added to the font dictionary
    int flags;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"plain Helvetica", "Helvetica", "", 32, true},
      {"subset prefix", "KLMNOP+Times-Roman", "", 32, true},
      {"not a standard name", "DejaVuSans", "", 32, false},
      {"symbolic flag", "Helvetica", "", 4, false},
      {"glyph outside the Latin set", "Helvetica",
       "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [72 /uni0416] >>", 32, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    QPDFObjectHandle font = f.simpleFont(kDejaVuSans, Fixture::Program::TrueType, c.baseFont, c.extra);
    font.getKey("/FontDescriptor").replaceKey("/Flags", QPDFObjectHandle::newInteger(c.flags));
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< >>");
    resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", font}}));
    f.addPage("BT /F1 30 Tf 20 100 Td (Hello) Tj ET", resources);
    const std::string input = f.save("standard.pdf");
    auto options = onlyFonts();
    options.removeStandardFonts = true;
    Result r = optimize(input, options);
    QPDFObjectHandle out = pageFont(*r.pdf, "/F1");
    EXPECT_EQ(r.stats.fontsRemoved, c.removed ? 1 : 0);
    EXPECT_EQ(out.getKey("/FontDescriptor").hasKey("/FontFile2"), !c.removed);
    if (c.removed) {
      EXPECT_EQ(baseFont(out).find('+'), std::string::npos);
      EXPECT_TRUE(qpdfCheckPasses(r.path));
      EXPECT_EQ(extractText(input), extractText(r.path));
    }
  }
}

TEST(FontCff, OpenTypeCffBecomesBareCffThatDrawsTheSame) {
  Fixture f;
  QPDFObjectHandle font = f.simpleFont(kNimbusSans, Fixture::Program::OpenTypeCff, "NimbusSans");
  QPDFObjectHandle resources = QPDFObjectHandle::parse("<< >>");
  resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", font}}));
  f.addPage("BT /F1 30 Tf 20 100 Td (Quickly, jump!) Tj ET", resources);
  const std::string input = f.save("cff.pdf");
  for (bool subset : {false, true}) {
    SCOPED_TRACE(subset ? "with subsetting" : "conversion alone");
    auto options = onlyFonts();
    options.convertToCFF = true;
    options.subsetFonts = subset;
    Result r = optimize(input, options);
    EXPECT_EQ(r.stats.fontsConverted, 1);
    auto programs = pdfopt::fontPrograms(pageFont(*r.pdf, "/F1"));
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].getDict().getKey("/Subtype").getName(), "/Type1C");
    expectLooksTheSame(input, r.path);
  }
}

TEST(FontPipeline, CorpusFilesRenderTheSame) {
  const char* corpus = std::getenv("VINDORAX_CORPUS_DIR");
  if (!corpus) GTEST_SKIP() << "no corpus";
  for (const char* name : {"pdfjs-160F-2019.pdf", "pdfjs-tracemonkey.pdf", "ocrmypdf-cmyk.pdf"}) {
    SCOPED_TRACE(name);
    const std::string source = std::string(corpus) + "/" + name;
    if (!std::filesystem::exists(source)) continue;
    const std::string input = tempDir() + "/" + name;
    std::filesystem::copy_file(source, input);
    pdfopt::Options options;  // subsetting, merging and bare CFF on
    Result r = optimize(input, options);
    EXPECT_TRUE(qpdfCheckPasses(r.path));
    EXPECT_EQ(extractText(input), extractText(r.path));
    EXPECT_TRUE(renderPage(input, 1, 50) == renderPage(r.path, 1, 50));
  }
}
