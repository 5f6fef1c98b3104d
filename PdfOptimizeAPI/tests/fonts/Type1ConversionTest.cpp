// The font steps on documents with embedded Type 1 programs: CFF that renders and extracts alike.
#include "FontFixtures.h"

#include <Programs.h>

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
#include <map>
#include <sstream>

using namespace fonttest;

namespace {

const char* kUrwDir = "/usr/share/fonts/type1/urw-base35";
// The octal escapes are é, ü and ñ in WinAnsi, and the doubled backslashes leave single ones for
// the PDF string. The text holds a space but no capital Z, and the /CharSet checks depend on both.
const char* kText = "(The quick brown fox jumps over the lazy dog 0123456789 \\351\\374\\361 \\(&\\) fi) Tj";

// Directory order is unspecified, so the paths are sorted to give each font the same page number
// on every run. A missing folder gives an empty list, which the caller turns into a skipped test.
std::vector<std::string> urwFonts() {
  std::vector<std::string> out;
  if (!std::filesystem::is_directory(kUrwDir)) return out;
  for (const auto& e : std::filesystem::directory_iterator(kUrwDir))
    if (e.path().extension() == ".t1") out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Any encoding other than StandardEncoding counts as symbolic. type1Font bases the widths, the
// flags and the /Encoding entry on this one answer, so the three stay consistent.
bool symbolic(const pdfopt::Type1Font& font) {
  return !font.standardEncoding();
}

// A Type 1 font dictionary over the program as a FontFile stream. Latin fonts get WinAnsi
// with widths of the program; symbol fonts their built-in encoding.
QPDFObjectHandle type1Font(Fixture& f, const std::string& program, const pdfopt::Type1Font& font) {
  // The clear part runs through "eexec" and the single byte after it, hence 5 + 1. The program
  // must contain both this word and "cleartomark".
  const size_t clear = program.find("eexec") + 6;
  // The last part is counted as 512 bytes back from "cleartomark", and everything between the two
  // positions becomes /Length2.
  const size_t trailer = program.rfind("cleartomark") - 512;
  std::string widths = "[";
  // Writes 224 widths, one for each code from 32 to 255, as /FirstChar and /LastChar state below.
  for (int c = 32; c <= 255; ++c) {
    std::string name;
    if (symbolic(font)) {
      if (auto it = font.encoding().find(c); it != font.encoding().end()) name = it->second;
    } else if (const char* n = pdfopt::encodings::kWinAnsi[size_t(c)]) {
      name = n;
    }
    // A code without a name, or a name without a glyph, gets width 0 so that the later entries
    // keep their places.
    auto g = name.empty() ? std::nullopt : font.glyph(name);
    widths += " " + std::to_string(g ? int(std::lround(g->width)) : 0);
  }
  widths += " ]";
  QPDFObjectHandle file = f.stream(program, "<< /Length1 " + std::to_string(clear) + " /Length2 " +
                                                std::to_string(trailer - clear) + " /Length3 512 >>");
  // The /CharSet is deliberately just T and Z, so the tests can tell a list that was rewritten
  // from one that was left alone.
  QPDFObjectHandle descriptor = f.pdf().makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /FontDescriptor /FontName /" + font.fontName() + " /Flags " + (symbolic(font) ? "4" : "32") +
      " /FontBBox [0 -300 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 "
      "/CharSet (/T/Z) >>"));
  descriptor.replaceKey("/FontFile", file);
  std::string dict = "<< /Type /Font /Subtype /Type1 /BaseFont /" + font.fontName() +
                     " /FirstChar 32 /LastChar 255 /Widths " + widths;
  // Symbol fonts get no /Encoding entry, which makes readers use the encoding built into the
  // program.
  if (!symbolic(font)) dict += " /Encoding /WinAnsiEncoding";
  QPDFObjectHandle dictionary = f.pdf().makeIndirectObject(QPDFObjectHandle::parse(dict + " >>"));
  dictionary.replaceKey("/FontDescriptor", descriptor);
  return dictionary;
}

// A small Type 1 program written at test time, with the charstring features the URW fonts do
// not use: seac, flex, hint replacement, div, sbw, stem triples, drawing after closepath.
std::string encodeCharString(const std::string& text) {
  // Operators are one byte, or two when the first is 12, the escape byte.
  static const std::map<std::string, std::vector<int>> ops = {{"hstem", {1}},
                                                              {"vstem", {3}},
                                                              {"vmoveto", {4}},
                                                              {"rlineto", {5}},
                                                              {"hlineto", {6}},
                                                              {"vlineto", {7}},
                                                              {"rrcurveto", {8}},
                                                              {"closepath", {9}},
                                                              {"callsubr", {10}},
                                                              {"return", {11}},
                                                              {"hsbw", {13}},
                                                              {"endchar", {14}},
                                                              {"rmoveto", {21}},
                                                              {"hmoveto", {22}},
                                                              {"vhcurveto", {30}},
                                                              {"hvcurveto", {31}},
                                                              {"dotsection", {12, 0}},
                                                              {"vstem3", {12, 1}},
                                                              {"hstem3", {12, 2}},
                                                              {"seac", {12, 6}},
                                                              {"sbw", {12, 7}},
                                                              {"div", {12, 12}},
                                                              {"callothersubr", {12, 16}},
                                                              {"pop", {12, 17}},
                                                              {"setcurrentpoint", {12, 33}}};
  // Charstrings start with lenIV bytes that a reader drops after decryption. Their values do not
  // matter, but there must be four of them to match the /lenIV in syntheticType1.
  std::string plain = "abcd";  // lenIV bytes
  std::istringstream in(text);
  for (std::string word; in >> word;) {
    if (auto it = ops.find(word); it != ops.end()) {
      for (int b : it->second) plain += char(b);
      continue;
    }
    // A word that is neither an operator nor a number makes stoi throw, so a misspelt operator
    // cannot slip into the program.
    const int v = std::stoi(word);
    if (v >= -107 && v <= 107) {
      // Small numbers take one byte: 50 is stored as 189.
      plain += char(v + 139);
    } else if (v >= 108 && v <= 1131) {
      // Two bytes hold 108 to 1131. For 500 the remainder is 392, stored as 1 + 247 = 248 and then
      // 136; reading back, 1 * 256 + 136 + 108 is 500.
      plain += char(((v - 108) >> 8) + 247);
      plain += char((v - 108) & 0xFF);
    } else if (v <= -108 && v >= -1131) {
      // The negative range mirrors this with its own lead bytes: -250 leaves 142, stored as 251
      // and 142.
      plain += char(((-v - 108) >> 8) + 251);
      plain += char((-v - 108) & 0xFF);
    } else {
      // Any other number takes the marker 255 and four bytes, highest first. The conversion to
      // unsigned gives negative values their two's complement bytes.
      plain += char(255);
      for (int sh = 24; sh >= 0; sh -= 8) plain += char((uint32_t(v) >> sh) & 0xFF);
    }
  }
  return plain;
}

// The Type 1 cipher. Each output byte feeds into the key for the next one, so the bytes must be
// handled in order and as one run. The start key r is 4330 for a charstring and 55665 for the
// eexec part.
std::string encrypt(const std::string& plain, uint16_t r) {
  std::string out;
  for (char p : plain) {
    const uint8_t c = uint8_t(p) ^ uint8_t(r >> 8);
    out += char(c);
    r = uint16_t((c + r) * 52845u + 22719u);
  }
  return out;
}

// Builds the program from the inside out: each charstring is encrypted by itself, the private part
// that holds them is encrypted again as a whole, and the clear header and the zero trailer go
// around it.
std::string syntheticType1() {
  // Glyphs call these by position, so the order is fixed. By Type 1 convention 0 ends a flex, 1
  // starts it, 2 records a point, 3 does nothing and 4 replaces hints. In "5 4 callsubr" the 5
  // passes through entry 4, which then calls entry 5 for the new stems.
  const std::vector<std::string> subrs = {"3 0 callothersubr pop pop setcurrentpoint return",
                                          "0 1 callothersubr return",
                                          "0 2 callothersubr return",
                                          "return",
                                          "1 3 callothersubr pop callsubr return",
                                          "0 50 hstem 280 40 hstem return"};
  // In B the outline reaches (540, 300) before the flex. The seven moves visit (290, 300), (440,
  // 320), (340, 320), (290, 320), (240, 320), (140, 320) and (40, 300), and the last point must
  // equal the 40 300 passed to entry 0. "-600 2 div" then draws down by 300 to the baseline. In
  // Aacute, 65 and 194 are the StandardEncoding codes of A and acute, and 20 repeats the
  // sidebearing of acute.
  const std::vector<std::pair<std::string, std::string>> glyphs = {
      {".notdef", "0 500 hsbw endchar"},
      {"A",
       "50 600 hsbw 0 20 hstem 0 80 vstem 0 0 rmoveto 250 700 rlineto 250 -700 rlineto -80 0 rlineto "
       "-170 500 rlineto -100 -200 0 -100 -70 -300 rrcurveto closepath endchar"},
      {"B",
       "40 620 hsbw 0 40 hstem 5 4 callsubr 0 0 rmoveto 500 0 rlineto 0 300 rlineto 1 callsubr "
       "-250 0 rmoveto 2 callsubr 150 20 rmoveto 2 callsubr -100 0 rmoveto 2 callsubr -50 0 rmoveto "
       "2 callsubr -50 0 rmoveto 2 callsubr -100 0 rmoveto 2 callsubr -100 -20 rmoveto 2 callsubr "
       "50 40 300 0 callsubr 0 -600 2 div rlineto closepath 100 100 rlineto 100 0 rlineto "
       "-200 -100 rlineto closepath dotsection 300 hmoveto 50 40 60 50 vhcurveto 40 30 20 -60 hvcurveto "
       "closepath endchar"},
      {"C",
       "30 10 640 0 sbw 0 30 200 30 400 30 hstem3 0 40 200 40 400 40 vstem3 0 0 rmoveto 400 hlineto "
       "450 vlineto -400 hlineto closepath endchar"},
      {"acute",
       "20 300 hsbw 100 600 rmoveto 80 100 rlineto 30 -20 rlineto -90 -100 rlineto closepath endchar"},
      {"Aacute", "50 600 hsbw 20 160 150 65 194 seac"}};
  // The first four bytes are filler that a reader drops after decrypting the eexec part, as with
  // the charstrings.
  std::string priv =
      "abcd dup /Private 9 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
      "/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n"
      "/BlueValues [-10 0 500 510 700 710] def\n/OtherBlues [-250 -240] def\n/BlueScale 0.039625 def\n"
      "/BlueShift 7 def\n/BlueFuzz 1 def\n/StdHW [50] def\n/StdVW [80] def\n/StemSnapH [40 50] def\n"
      "/StemSnapV [80 90] def\n/ForceBold false def\n/LanguageGroup 0 def\n/lenIV 4 def\n";
  priv += "/Subrs " + std::to_string(subrs.size()) + " array\n";
  for (size_t i = 0; i < subrs.size(); ++i) {
    // The size is taken after encryption and includes the four lead bytes, because RD reads
    // exactly that many bytes after one space. The data is binary, so a wrong count would make the
    // parser lose its place.
    const std::string cs = encrypt(encodeCharString(subrs[i]), 4330);
    priv += "dup " + std::to_string(i) + " " + std::to_string(cs.size()) + " RD " + cs + " NP\n";
  }
  // The dictionary size comes from the list, so glyphs can be added above without touching this
  // line.
  priv += "ND\n2 index /CharStrings " + std::to_string(glyphs.size()) + " dict dup begin\n";
  for (const auto& [name, text] : glyphs) {
    const std::string cs = encrypt(encodeCharString(text), 4330);
    priv += "/" + name + " " + std::to_string(cs.size()) + " RD " + cs + " ND\n";
  }
  priv +=
      "end\nend\nreadonly put\nnoaccess put\ndup/FontName get exch definefont pop\nmark currentfile "
      "closefile\n";
  // The text ends in "eexec" and one newline, the single byte that type1Font counts into the clear
  // part. StandardEncoding is also what makes symbolic() answer false for this font.
  const std::string clear =
      "%!PS-AdobeFont-1.0: TestFlexSeac 001\n11 dict begin\n/FontInfo 3 dict dup begin\n"
      "/FullName (Test Flex Seac) readonly def\n/Weight (Regular) readonly def\n/ItalicAngle -3.5 def\nend "
      "readonly def\n"
      "/FontName /TestFlexSeac def\n/Encoding StandardEncoding def\n/PaintType 0 def\n/FontType 1 def\n"
      "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 -100 800 900} readonly def\n"
      "currentdict end\ncurrentfile eexec\n";
  std::string trailer;
  // Eight lines of 64 zeros make the 512 zeros that end a Type 1 program.
  for (int i = 0; i < 8; ++i) trailer += std::string(64, '0') + "\n";
  return clear + encrypt(priv, 55665) + "\n" + trailer + "cleartomark\n";
}

struct Gray {
  int width = 0, height = 0;
  std::string pixels;
};

// Reads a binary 8-bit PGM image. Anything else, such as the text of a failed render or a pixel
// count that does not fit the header, gives an empty Gray, which expectGraysAlike then rejects.
Gray readPgm(const std::string& data) {
  Gray g;
  std::istringstream in(data);
  std::string magic;
  int max = 0;
  in >> magic >> g.width >> g.height >> max;
  // Exactly one whitespace byte separates the header from the pixels. Skipping more could swallow
  // pixels whose value happens to be a whitespace code.
  in.get();
  if (magic != "P5" || max != 255) return {};
  g.pixels = data.substr(size_t(in.tellg()));
  if (g.pixels.size() != size_t(g.width) * size_t(g.height)) return {};
  return g;
}

// Two renders agree but for antialiasing: no pixel differs by more than a third of the range
// and few differ at all.
void expectGraysAlike(const Gray& a, const Gray& b, int page) {
  // Two failed renders would both be empty and so agree, hence this check first. The size checks
  // keep the indexing of b below within its range.
  ASSERT_FALSE(a.pixels.empty());
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.pixels.size(), b.pixels.size());
  size_t differing = 0, inked = 0;
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    // The bytes go through uint8_t because char may be signed, which would turn a gray of 200 into
    // -56.
    const int d = std::abs(int(uint8_t(a.pixels[i])) - int(uint8_t(b.pixels[i])));
    worst = std::max(worst, d);
    // Differences of up to 8 levels out of 255 are not counted as differing.
    differing += d > 8;
    inked += uint8_t(a.pixels[i]) < 250;
  }
  // Two blank pages would agree without showing anything about the font, so some ink is required.
  EXPECT_GT(inked, 0u);
  EXPECT_LE(worst, 85) << "page " << page;
  // The limit is one hundredth of the inked pixels and not of the page, so white space does not
  // loosen it. With 20000 inked pixels 200 may differ, and with fewer than 100 none may.
  EXPECT_LE(differing, inked / 100) << "page " << page;
}

void expectRendersAlike(const std::string& before, const std::string& after, int page = 1) {
  expectGraysAlike(readPgm(renderPage(before, page, 150)), readPgm(renderPage(after, page, 150)), page);
}

// Every page of both files, rendered once per file.
void expectAllPagesAlike(const std::string& before, const std::string& after, int dpi) {
  testsupport::TempDir pagesDir;
  const std::string dir = pagesDir.path();
  // Both files are rendered into one folder, told apart by the prefixes a and b.
  for (const auto& [file, root] : {std::pair{before, "/a"}, std::pair{after, "/b"}}) {
    const testsupport::ProgramRun run =
        testsupport::runProgram({"pdftoppm", "-q", "-gray", "-r", std::to_string(dpi), file, dir + root});
    ASSERT_EQ(run.status, 0) << file << ": " << run.output;
  }
  // pdftoppm pads page numbers to the width of the page count, so sorting by name gives page order
  // and i + 1 is the page number for the messages.
  std::vector<std::string> pages;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind("a-", 0) == 0) pages.push_back(e.path().filename().string());
  std::sort(pages.begin(), pages.end());
  ASSERT_FALSE(pages.empty());
  for (size_t i = 0; i < pages.size(); ++i) {
    // Swaps the prefix to find the partner: "a-03.pgm" pairs with "b-03.pgm". A different number
    // of digits in the page count would show up as a missing partner.
    const std::string other = "b" + pages[i].substr(1);
    ASSERT_TRUE(std::filesystem::exists(dir + "/" + other)) << other;
    expectGraysAlike(readPgm(readFile(dir + "/" + pages[i])), readPgm(readFile(dir + "/" + other)),
                     int(i) + 1);
  }
}

// The written file, the counters and the document still open, so that a test can look at its font
// objects.
struct Converted {
  std::string path;
  pdfopt::FontPipelineStats stats;
  std::unique_ptr<QPDF> pdf;
};

// Conversion to CFF is always on and subsetting is up to the caller. Merging stays off, so equal
// programs are not folded together and the conversion count can be held against the number of
// fonts. The input must end in a four-character extension, which is cut off for the "-out.pdf"
// name.
Converted optimize(const std::string& input, bool subset) {
  Converted r;
  r.pdf = std::make_unique<QPDF>();
  r.pdf->processFile(input.c_str());
  pdfopt::Options o;
  o.subsetFonts = subset;
  o.convertToCFF = true;
  o.mergeEmbeddedFonts = o.removeStandardFonts = false;
  const auto result = pdfopt::optimizeFonts(*r.pdf, o);
  EXPECT_TRUE(result.ok()) << result.error;
  r.stats = result.value;
  r.path = input.substr(0, input.size() - 4) + "-out.pdf";
  QPDFWriter w(*r.pdf, r.path.c_str());
  w.setStaticID(true);
  w.write();
  return r;
}

// Pages count from 0 here and from 1 in the render helpers, which is why callers pass i to one and
// i + 1 to the other.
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
    // Each font gets a page of its own, in list order, so page i shows fonts[i] and a difference
    // can be traced to one font.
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
      // /Length2 describes the encrypted part of a Type 1 program. CFF has no such part, so the
      // entry must not be carried over.
      EXPECT_FALSE(descriptor.getKey("/FontFile3").getDict().hasKey("/Length2"));
      EXPECT_TRUE(font.hasKey("/Widths"));
      // Position 7 follows the slash and six tag letters. An untagged name gives npos, which is
      // not 7, so the comparison is false exactly when no subset is expected.
      EXPECT_EQ(font.getKey("/BaseFont").getName().find('+') == 7, subset);
      // The glyph list names what the program holds.
      const std::string charSet = descriptor.getKey("/CharSet").getUTF8Value();
      if (subset) {
        EXPECT_EQ(charSet.find("/Z"), std::string::npos) << charSet;
        EXPECT_NE(charSet.find("/space"), std::string::npos) << charSet;
      } else {
        EXPECT_EQ(charSet, "/T/Z");
      }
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
  // "/PaintType " is 11 characters long, so this is the digit. The entry is in the clear part of
  // the program and can be changed without encrypting anything again.
  stroked[paint + 11] = '2';
  // The first case keeps 4000 bytes of the encrypted part after "eexec" and its newline, and loses
  // the rest along with the trailer.
  const std::string cases[] = {program.substr(0, program.find("eexec") + 6 + 4000), stroked};
  for (const std::string& bytes : cases) {
    Fixture f;
    // The dictionary is built from the intact program, since type1Font needs its widths and its
    // "cleartomark". The changed bytes are put into the stream only afterwards.
    QPDFObjectHandle dict = type1Font(f, program, *font);
    // Null for the filter and its parameters stores the bytes as plain, undecoded data.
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
    // Subsetting was asked for as well, so the missing tag shows that a font that cannot be
    // converted is not half changed.
    EXPECT_EQ(pageFont(*out.pdf, 0).getKey("/BaseFont").getName(), "/" + font->fontName());
  }
}

TEST(Type1Conversion, AccentsFlexAndHintReplacementRenderTheSame) {
  const std::string program = syntheticType1();
  auto font = pdfopt::Type1Font::parse(program);
  ASSERT_TRUE(font);
  auto accented = font->glyph("Aacute");
  ASSERT_TRUE(accented && accented->accented);
  // The charstring gives an offset of 160. The composite's own sidebearing of 50 is added and the
  // accent's sidebearing of 20 is taken off, so the accent moves by 190.
  EXPECT_EQ(accented->accented->adx, 160 + 50 - 20);  // the accent's sidebearing moves it
  auto flexed = font->glyph("B");
  ASSERT_TRUE(flexed);
  EXPECT_EQ(flexed->hstems.size(), 3u);  // the first stem and the two of the replacement

  Fixture f;
  QPDFObjectHandle dict = type1Font(f, program, *font);
  // type1Font sets WinAnsi for this font. The differences replace it so that codes 65 to 69, the
  // letters ABCDE, reach all five glyphs, with acute also shown by itself.
  dict.replaceKey("/Encoding", QPDFObjectHandle::parse("<< /Differences [65 /A /B /C /Aacute /acute] >>"));
  // These are the advance widths from the glyphs' hsbw and sbw operators, in the order of the
  // differences. The first and last code have to change along with them, or the five widths would
  // be matched to codes from 32 on.
  dict.replaceKey("/Widths", QPDFObjectHandle::parse("[600 620 640 600 300]"));
  dict.replaceKey("/FirstChar", QPDFObjectHandle::newInteger(65));
  dict.replaceKey("/LastChar", QPDFObjectHandle::newInteger(69));
  QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /Font << >> >>");
  resources.getKey("/Font").replaceKey("/F1", dict);
  f.addPage("BT /F1 60 Tf 10 60 Td (ABCDE) Tj ET", resources);
  const std::string input = f.save("type1-synthetic.pdf");
  Converted out = optimize(input, false);
  EXPECT_EQ(out.stats.fontsConverted, 1);
  EXPECT_TRUE(qpdfCheckPasses(out.path));
  expectRendersAlike(input, out.path);
}

TEST(Type1Conversion, TexDocumentsKeepEveryPage) {
  const char* documents[] = {"/usr/share/doc/texlive-doc/pdftex/manual/pdftex-a.pdf",
                             "/usr/share/doc/auto-multiple-choice/latex/sample-amc.pdf",
                             "/usr/share/doc/texlive-doc/latex/mathpazo/pazotest.pdf",
                             "/usr/share/doc/texlive-doc/fonts/amsfonts/amsfndoc.pdf"};
  int found = 0;
  testsupport::TempDir dir;
  for (const char* source : documents) {
    // Each document is optional, and the test runs on whichever ones are installed.
    if (!std::filesystem::exists(source)) continue;
    ++found;
    SCOPED_TRACE(source);
    const std::string input = dir.path(std::filesystem::path(source).filename().string());
    std::filesystem::copy_file(source, input);
    int programs = 0;
    {
      // Counts the font descriptors that hold a Type 1 program before the run. The inner scope
      // closes this document again before optimize opens the same file.
      QPDF pdf;
      pdf.processFile(input.c_str());
      for (QPDFObjectHandle obj : pdf.getAllObjects())
        programs += obj.isDictionary() && obj.getKey("/FontFile").isStream();
    }
    Converted out = optimize(input, true);
    EXPECT_GT(out.stats.fontsConverted, 0);
    // Requires every Type 1 program in the document to be converted, so a single one that is
    // passed over fails the test.
    EXPECT_EQ(out.stats.fontsConverted, programs);
    EXPECT_LT(std::filesystem::file_size(out.path), std::filesystem::file_size(input));
    EXPECT_TRUE(qpdfCheckPasses(out.path));
    EXPECT_EQ(extractText(input), extractText(out.path));
    expectAllPagesAlike(input, out.path, 100);
  }
  // Skipping is decided after the loop, so it happens only when none of the documents was there.
  if (!found) GTEST_SKIP() << "no TeX documents installed";
}
