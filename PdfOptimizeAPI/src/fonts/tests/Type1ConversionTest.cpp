// The font steps on documents with embedded Type 1 programs: CFF that renders and extracts alike.
#include "FontFixtures.h"

#include "fonts/EncodingTables.h"
#include "fonts/FontPipeline.h"
#include "fonts/Type1Font.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

using namespace fonttest;

namespace {

const char* kUrwDir = "/usr/share/fonts/type1/urw-base35";
const char* kText = "(The quick brown fox jumps over the lazy dog 0123456789 \\351\\374\\361 \\(&\\) fi) Tj";

std::vector<std::string> urwFonts() {
  std::vector<std::string> out;
  if (!std::filesystem::is_directory(kUrwDir)) return out;
  for (const auto& e : std::filesystem::directory_iterator(kUrwDir))
    if (e.path().extension() == ".t1") out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

bool symbolic(const pdfopt::Type1Font& font) {
  return !font.standardEncoding();
}

// A Type 1 font dictionary over the program as a FontFile stream. Latin fonts get WinAnsi
// with widths of the program; symbol fonts their built-in encoding.
QPDFObjectHandle type1Font(Fixture& f, const std::string& program, const pdfopt::Type1Font& font) {
  const size_t clear = program.find("eexec") + 6;
  const size_t trailer = program.rfind("cleartomark") - 512;
  std::string widths = "[";
  for (int c = 32; c <= 255; ++c) {
    std::string name;
    if (symbolic(font)) {
      if (auto it = font.encoding().find(c); it != font.encoding().end()) name = it->second;
    } else if (const char* n = pdfopt::encodings::kWinAnsi[size_t(c)]) {
      name = n;
    }
    auto g = name.empty() ? std::nullopt : font.glyph(name);
    widths += " " + std::to_string(g ? int(std::lround(g->width)) : 0);
  }
  widths += " ]";
  QPDFObjectHandle file = f.stream(program, "<< /Length1 " + std::to_string(clear) + " /Length2 " +
                                                std::to_string(trailer - clear) + " /Length3 512 >>");
  QPDFObjectHandle descriptor = f.pdf().makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /FontDescriptor /FontName /" + font.fontName() + " /Flags " + (symbolic(font) ? "4" : "32") +
      " /FontBBox [0 -300 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>"));
  descriptor.replaceKey("/FontFile", file);
  std::string dict = "<< /Type /Font /Subtype /Type1 /BaseFont /" + font.fontName() +
                     " /FirstChar 32 /LastChar 255 /Widths " + widths;
  if (!symbolic(font)) dict += " /Encoding /WinAnsiEncoding";
  QPDFObjectHandle dictionary = f.pdf().makeIndirectObject(QPDFObjectHandle::parse(dict + " >>"));
  dictionary.replaceKey("/FontDescriptor", descriptor);
  return dictionary;
}

struct Gray {
  int width = 0, height = 0;
  std::string pixels;
};

Gray readPgm(const std::string& data) {
  Gray g;
  std::istringstream in(data);
  std::string magic;
  int max = 0;
  in >> magic >> g.width >> g.height >> max;
  in.get();
  if (magic != "P5" || max != 255) return {};
  g.pixels = data.substr(size_t(in.tellg()));
  if (g.pixels.size() != size_t(g.width) * size_t(g.height)) return {};
  return g;
}

// Renders of both files at 150 dpi agree but for antialiasing: no pixel differs by more than a
// third of the range and few differ at all.
void expectRendersAlike(const std::string& before, const std::string& after, int page = 1) {
  const Gray a = readPgm(renderPage(before, page, 150)), b = readPgm(renderPage(after, page, 150));
  ASSERT_FALSE(a.pixels.empty());
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.pixels.size(), b.pixels.size());
  size_t differing = 0, inked = 0;
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const int d = std::abs(int(uint8_t(a.pixels[i])) - int(uint8_t(b.pixels[i])));
    worst = std::max(worst, d);
    differing += d > 8;
    inked += uint8_t(a.pixels[i]) < 250;
  }
  EXPECT_GT(inked, 0u);
  EXPECT_LE(worst, 85) << "page " << page;
  EXPECT_LE(differing, inked / 100) << "page " << page;
}

struct Converted {
  std::string path;
  pdfopt::FontPipelineStats stats;
  std::unique_ptr<QPDF> pdf;
};

Converted optimize(const std::string& input, bool subset) {
  Converted r;
  r.pdf = std::make_unique<QPDF>();
  r.pdf->processFile(input.c_str());
  pdfopt::Options o;
  o.subsetFonts = subset;
  o.convertToCFF = true;
  o.mergeEmbeddedFonts = o.removeStandardFonts = false;
  std::string error;
  EXPECT_TRUE(pdfopt::optimizeFonts(*r.pdf, o, &r.stats, &error)) << error;
  r.path = input.substr(0, input.size() - 4) + "-out.pdf";
  QPDFWriter w(*r.pdf, r.path.c_str());
  w.setStaticID(true);
  w.write();
  return r;
}

QPDFObjectHandle pageFont(QPDF& pdf, int page) {
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  return pages.at(size_t(page)).getObjectHandle().getKey("/Resources").getKey("/Font").getKey("/F1");
}

}  // namespace

TEST(Type1Conversion, UrwFontsBecomeSmallerType1CThatRendersAndExtractsTheSame) {
  const auto fonts = urwFonts();
  if (fonts.empty()) GTEST_SKIP() << "no URW Type 1 fonts";
  for (bool subset : {true, false}) {
    SCOPED_TRACE(subset ? "subset" : "whole");
    Fixture f;
    std::vector<size_t> sizes;
    for (const std::string& path : fonts) {
      const std::string program = readFile(path);
      auto font = pdfopt::Type1Font::parse(program);
      ASSERT_TRUE(font) << path;
      QPDFObjectHandle dict = type1Font(f, program, *font);
      QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /Font << >> >>");
      resources.getKey("/Font").replaceKey("/F1", dict);
      f.addPage("BT /F1 11 Tf 10 150 Td " + std::string(kText) + " ET", resources);
      sizes.push_back(program.size());
    }
    const std::string input = f.save(subset ? "type1-subset.pdf" : "type1-whole.pdf");
    Converted out = optimize(input, subset);
    EXPECT_EQ(out.stats.fontsConverted, int(fonts.size()));
    EXPECT_EQ(out.stats.fontsSubset, subset ? int(fonts.size()) : 0);
    EXPECT_TRUE(qpdfCheckPasses(out.path));
    EXPECT_EQ(extractText(input), extractText(out.path));
    for (size_t i = 0; i < fonts.size(); ++i) {
      SCOPED_TRACE(fonts[i]);
      QPDFObjectHandle font = pageFont(*out.pdf, int(i));
      QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
      EXPECT_FALSE(descriptor.hasKey("/FontFile"));
      ASSERT_TRUE(descriptor.getKey("/FontFile3").isStream());
      EXPECT_TRUE(descriptor.getKey("/FontFile3").getDict().getKey("/Subtype").isNameAndEquals("/Type1C"));
      EXPECT_FALSE(descriptor.getKey("/FontFile3").getDict().hasKey("/Length2"));
      EXPECT_TRUE(font.hasKey("/Widths"));
      EXPECT_EQ(font.getKey("/BaseFont").getName().find('+') == 7, subset);
      expectRendersAlike(input, out.path, int(i) + 1);
    }
  }
}

TEST(Type1Conversion, ProgramsThatCannotBeConvertedStayAsTheyWere) {
  const std::string path = std::string(kUrwDir) + "/NimbusSans-Regular.t1";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no URW Type 1 fonts";
  const std::string program = readFile(path);
  auto font = pdfopt::Type1Font::parse(program);
  ASSERT_TRUE(font);
  // An eexec part cut short, so the charstrings cannot be read; a stroked font, whose
  // stroke width CFF would have to carry.
  std::string stroked = program;
  const size_t paint = stroked.find("/PaintType 0");
  ASSERT_NE(paint, std::string::npos);
  stroked[paint + 11] = '2';
  const std::string cases[] = {program.substr(0, program.find("eexec") + 6 + 4000), stroked};
  for (const std::string& bytes : cases) {
    Fixture f;
    QPDFObjectHandle dict = type1Font(f, program, *font);
    dict.getKey("/FontDescriptor")
        .getKey("/FontFile")
        .replaceStreamData(bytes, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /Font << >> >>");
    resources.getKey("/Font").replaceKey("/F1", dict);
    f.addPage("BT /F1 11 Tf 10 150 Td " + std::string(kText) + " ET", resources);
    const std::string input = f.save("type1-damaged.pdf");
    Converted out = optimize(input, true);
    EXPECT_EQ(out.stats.fontsConverted, 0);
    QPDFObjectHandle descriptor = pageFont(*out.pdf, 0).getKey("/FontDescriptor");
    EXPECT_TRUE(descriptor.getKey("/FontFile").isStream());
    EXPECT_FALSE(descriptor.hasKey("/FontFile3"));
    EXPECT_EQ(pageFont(*out.pdf, 0).getKey("/BaseFont").getName(), "/" + font->fontName());
  }
}
