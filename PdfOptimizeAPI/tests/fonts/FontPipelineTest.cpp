// The font steps on fixture documents: smaller output that extracts and renders the same.
#include "FontFixtures.h"

#include <Corpus.h>

#include "fonts/FontPipeline.h"
#include "fonts/FontProgram.h"
#include "fonts/FontUsage.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <filesystem>

using namespace fonttest;

namespace {

// What one run of the font steps leaves behind: the written file for outside tools, the counters,
// and the changed document still open so that tests can inspect its objects.
struct Result {
  std::string path;
  pdfopt::FontPipelineStats stats;
  std::unique_ptr<QPDF> pdf;
};

// Starts with these four steps off, and each test turns on the ones it is about, so its counters
// and sizes are not affected by the others.
pdfopt::Options onlyFonts() {
  pdfopt::Options o;
  o.subsetFonts = o.mergeEmbeddedFonts = o.convertToCFF = o.removeStandardFonts = false;
  return o;
}

// Runs the font steps on a saved file and writes the result beside it. The input stays as it was,
// so a test can compare the two files or run the same input again with other options.
Result optimize(const std::string& input, const pdfopt::Options& options) {
  Result r;
  r.pdf = std::make_unique<QPDF>();
  r.pdf->processFile(input.c_str());
  // A failed run is recorded but does not stop the test here, and the later expectations still
  // execute.
  const auto result = pdfopt::optimizeFonts(*r.pdf, options);
  EXPECT_TRUE(result.ok()) << result.error;
  r.stats = result.value;
  // The last four characters are taken to be the extension: "merge.pdf" becomes "merge-out.pdf".
  // Running again on the same input overwrites that file, while running on the output gives
  // "merge-out-out.pdf".
  r.path = input.substr(0, input.size() - 4) + "-out.pdf";
  QPDFWriter w(*r.pdf, r.path.c_str());
  // A fixed document ID keeps the written bytes from changing between runs.
  w.setStaticID(true);
  w.write();
  return r;
}

// The page number counts from 0, unlike renderPage, which counts from 1. Resources are read from
// the page dictionary itself, so the font must be listed there and not inherited from a parent
// node.
QPDFObjectHandle pageFont(QPDF& pdf, const std::string& name, int page = 0) {
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  return pages.at(size_t(page)).getObjectHandle().getKey("/Resources").getKey("/Font").getKey(name);
}

std::string baseFont(QPDFObjectHandle font) {
  return font.getKey("/BaseFont").getName();
}

// Compares the extracted text of the whole file but the pixels of page 1 only, at the default 72
// dpi, and these must match byte for byte.
void expectLooksTheSame(const std::string& before, const std::string& after) {
  EXPECT_TRUE(qpdfCheckPasses(after));
  EXPECT_EQ(extractText(before), extractText(after));
  const std::string a = renderPage(before), b = renderPage(after);
  EXPECT_FALSE(a.empty());
  // If both renders failed with the same message they would compare equal, so the first one is
  // checked for the failure prefix.
  EXPECT_EQ(a.rfind("FAILED", 0), std::string::npos);
  // Comparing inside EXPECT_TRUE keeps two whole images out of the failure message.
  EXPECT_TRUE(a == b) << "page renders differently";
}

// Tags of an sfnt's table directory, in directory order.
std::vector<std::string> tableTags(const std::string& sfnt) {
  std::vector<std::string> tags;
  // The table count is a big-endian 16-bit number at byte 4. The records follow the 12-byte header
  // at 16 bytes each, tag first, so the third record starts at 12 + 16 * 2 = 44. A string too
  // short for its stated count makes at or substr throw.
  const size_t count = (uint8_t(sfnt.at(4)) << 8) | uint8_t(sfnt.at(5));
  for (size_t i = 0; i < count; ++i) tags.push_back(sfnt.substr(12 + 16 * i, 4));
  return tags;
}

// Reads a big-endian 32-bit number. Positions past the end count as zero bytes, which pads the
// last word of a file whose size is not a multiple of four.
uint32_t word(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (size_t k = 0; k < 4; ++k) v = (v << 8) | (at + k < s.size() ? uint8_t(s[at + k]) : 0u);
  return v;
}

// Every table checksum matches its data, and the whole file sums to the head table's magic.
void expectChecksumsHold(const std::string& sfnt) {
  const auto tags = tableTags(sfnt);
  uint32_t whole = 0;
  // The head table carries an adjustment value chosen so that all words of the file add up to this
  // constant, modulo 2 to the 32nd. A change anywhere after that value was set, the directory
  // included, upsets the sum.
  for (size_t i = 0; i < sfnt.size(); i += 4) whole += word(sfnt, i);
  EXPECT_EQ(whole, 0xB1B0AFBAu);
  for (size_t i = 0; i < tags.size(); ++i) {
    const size_t rec = 12 + 16 * i;
    // Within a record the checksum is at byte 4, the offset at 8 and the length at 12.
    const uint32_t offset = word(sfnt, rec + 8), length = word(sfnt, rec + 12);
    EXPECT_EQ(offset % 4, 0u) << tags[i];
    uint32_t sum = 0;
    for (uint32_t k = 0; k < length; k += 4) {
      uint32_t w = word(sfnt, offset + k);
      // The last word may reach beyond the table, and those bytes must count as zero. For a length
      // of 6 the second word starts at 4 with 2 bytes left, so the mask is 0xFFFFFFFF shifted by
      // 16, or 0xFFFF0000. The shift stays between 8 and 24 because this line runs only with 1 to
      // 3 bytes left.
      if (length - k < 4) w &= 0xFFFFFFFFu << (8 * (4 - (length - k)));
      sum += w;
    }
    // The adjustment at byte 8 of head depends on the checksums, so the table's own checksum is
    // defined with that field as zero. Taking it off the sum has the same effect, and unsigned
    // wraparound keeps the result right.
    if (tags[i] == "head") sum -= word(sfnt, offset + 8);
    EXPECT_EQ(sum, word(sfnt, rec + 4)) << tags[i];
  }
}

// The programs hold the same glyphs under the same ids, reached the same way.
void expectEveryGlyphKept(const std::string& before, const std::string& after) {
  // Outlines, metrics, character maps, glyph names and hinting programs are compared as raw table
  // bytes, so even a harmless rewrite of one of them fails here. Both strings must open as
  // TrueType; the assertion below leaves this helper only, not the calling test.
  auto a = pdfopt::FontProgram::open(before, pdfopt::ProgramFormat::TrueType);
  auto b = pdfopt::FontProgram::open(after, pdfopt::ProgramFormat::TrueType);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->glyphCount(), b->glyphCount());
  for (const char* tag : {"glyf", "loca", "hmtx", "cmap", "post", "cvt ", "fpgm", "prep"})
    EXPECT_TRUE(pdfopt::sfntTable(a->face(), tag) == pdfopt::sfntTable(b->face(), tag)) << tag;
}

// Uses the pipeline's own list of droppable tables, so a tag added to that list is covered here
// without a change.
bool hasReaderUnusedTable(const std::string& sfnt) {
  for (const std::string& tag : tableTags(sfnt))
    for (const char* unused : pdfopt::kReaderUnusedTables)
      if (tag == unused) return true;
  return false;
}

pdfopt::Options subsetting() {
  auto o = onlyFonts();
  o.subsetFonts = true;
  return o;
}

}  // namespace

TEST(FontSubset, SimpleAndCompositeFontsKeepTheGlyphsTheyShow) {
  // Pairs a way to embed a font with the matching way to write text for it: simple fonts take
  // literal strings, the Identity-H font takes glyph ids in hex.
  struct Case {
    const char* name;
    std::function<QPDFObjectHandle(Fixture&)> font;
    std::function<std::string(const std::string&)> show;  // text -> string operand
  };
  // Nothing is escaped, so the text must not contain backslashes or unbalanced parentheses.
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
    // The text is shown once with Tj and once with a TJ array that is split by a kerning number.
    // Glyphs used only in the array, such as q and y, are lost if just one of the operators is
    // followed.
    f.addPage("BT /F1 28 Tf 20 120 Td " + c.show("Hello, Wide") + " Tj 0 -40 Td [" + c.show("qu") + " -120 " +
                  c.show("ay!") + "] TJ ET",
              resources);
    const std::string input = f.save(std::string(c.name) + ".pdf");
    // The handle belongs to the fixture's document. optimize opens the saved copy, so the original
    // program can still be read from here.
    const std::string before = programBytes(font);

    Result r = optimize(input, subsetting());
    EXPECT_EQ(r.stats.fontsSubset, 1);
    QPDFObjectHandle out = pageFont(*r.pdf, "/F1");
    // A dozen or so glyphs out of a full system font must take less than a quarter of its size.
    EXPECT_LT(programBytes(out).size(), before.size() / 4);
    EXPECT_LT(std::filesystem::file_size(r.path), std::filesystem::file_size(input));
    // The tag letters are not predicted; only the length of the name is compared, with ABCDEF
    // standing for any six letters.
    EXPECT_EQ(baseFont(out).size(), std::string(c.name) == std::string("TrueType") ||
                                            std::string(c.name) == std::string("Type0Identity")
                                        ? std::string("/ABCDEF+DejaVuSans").size()
                                        : std::string("/ABCDEF+NimbusSans").size());
    // The name begins with a slash and six tag letters, at positions 0 to 6, which puts the plus
    // sign at 7.
    EXPECT_EQ(baseFont(out)[7], '+');
    expectLooksTheSame(input, r.path);
  }
}

TEST(FontSubset, FormInheritingThePageFontKeepsItsGlyphs) {
  // The form shows text without Tf: it draws with the font its caller set.
  Fixture f;
  QPDFObjectHandle font = f.simpleFont(kDejaVuSans, Fixture::Program::TrueType, "DejaVuSans");
  // The form has neither a font operator nor resources of its own. Its letters Z, y and x do not
  // occur in the page's own text, so a subset made from the page's strings alone would lose them
  // and the renders would differ.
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
    // The setup runs after the page is built and before the file is saved. The font is an indirect
    // object, so a change made through this handle shows up in the page's resources too.
    const char* name;
    std::function<void(Fixture&, QPDFObjectHandle font)> setup;
  };
  const std::vector<Case> cases = {
      {"form default resources",
       [](Fixture& f, QPDFObjectHandle font) {
         QPDFObjectHandle acroform = QPDFObjectHandle::parse("<< /Fields [] /DA (/Helv 0 Tf 0 g) >>");
         acroform.replaceKey("/DR", QPDFObjectHandle::parse("<< >>"));
         // getKey hands back the same dictionary and not a copy, so adding /Font here changes the
         // /DR already inside the form dictionary. A form field may later show characters that no
         // content uses yet, which is why the whole font has to stay.
         acroform.getKey("/DR").replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/Helv", font}}));
         f.pdf().getRoot().replaceKey("/AcroForm", f.pdf().makeIndirectObject(acroform));
       }},
      {"already subset and in form default resources",
       [](Fixture& f, QPDFObjectHandle font) {
         // The tag makes the font look like a subset that could be cut again. Being in the form's
         // default resources must still take precedence.
         font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/QWERTY+DejaVuSans"));
         QPDFObjectHandle acroform = QPDFObjectHandle::parse("<< /Fields [] >>");
         acroform.replaceKey("/DR", QPDFObjectHandle::parse("<< >>"));
         acroform.getKey("/DR").replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", font}}));
         f.pdf().getRoot().replaceKey("/AcroForm", f.pdf().makeIndirectObject(acroform));
       }},
      {"font reachable only where no content is read",
       [](Fixture& f, QPDFObjectHandle font) {
         // A second font dictionary over the same program, kept in the catalog.
         QPDFObjectHandle other = f.pdf().makeIndirectObject(font.shallowCopy());
         // The copy refers to the same descriptor and thus to the same program, but under another
         // encoding and from a place no page content leads to. What it shows cannot be known from
         // the content, so the shared program has to stay whole.
         other.replaceKey("/Encoding", QPDFObjectHandle::newName("/MacRomanEncoding"));
         f.pdf().getRoot().replaceKey("/Elsewhere", other);
       }},
      {"unknown glyph name in differences",
       [](Fixture&, QPDFObjectHandle font) {
         // Code 72 is H, the first letter of the text shown. Its name is not a standard glyph
         // name, so there is no sure way to tell which glyph the code draws.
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
    // The count covers glyph subsetting only. The program may still shrink through the removal of
    // unused tables, so the checks below compare single tables and not the whole program.
    EXPECT_EQ(r.stats.fontsSubset, 0);
    // Only tables no reader consults may go.
    const std::string after = programBytes(pageFont(*r.pdf, "/F1"));
    expectEveryGlyphKept(before, after);
    EXPECT_FALSE(hasReaderUnusedTable(after));
    expectLooksTheSame(input, r.path);
  }
}

// The names carry a subset tag while the embedded program is the complete font. This stands for a
// producer whose tagged subsets hold more than the document shows, and it leaves plenty to cut.
TEST(FontSubset, TaggedTrueTypeSubsetsAreCutAgainToTheShownGlyphs) {
  struct Case {
    const char* name;
    std::function<QPDFObjectHandle(Fixture&)> font;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"simple",
       [](Fixture& f) { return f.simpleFont(kDejaVuSans, Fixture::Program::TrueType, "QWERTY+DejaVuSans"); },
       "(Hello) Tj"},
      {"composite", [](Fixture& f) { return f.identityFont(kDejaVuSans, "QWERTY+DejaVuSans"); },
       Fixture::glyphString(kDejaVuSans, "Hello") + " Tj"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    QPDFObjectHandle font = c.font(f);
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< >>");
    resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", font}}));
    f.addPage("BT /F1 30 Tf 20 100 Td " + c.shown + " ET", resources);
    const std::string input = f.save("tagged.pdf");
    const std::string before = programBytes(font);
    Result r = optimize(input, subsetting());
    EXPECT_EQ(r.stats.fontsSubset, 1);
    QPDFObjectHandle out = pageFont(*r.pdf, "/F1");
    // Had the existing tag been taken as proof of a finished subset, the size would not have
    // dropped.
    EXPECT_LT(programBytes(out).size(), before.size() / 4);
    // One new tag on every name of the font, none stacked on the old.
    const std::string name = baseFont(out);
    // A stacked tag such as "/ABCDEF+QWERTY+DejaVuSans" would be seven characters longer. Together
    // with the next check this shows that the old tag was replaced.
    EXPECT_EQ(name.size(), std::string("/ABCDEF+DejaVuSans").size());
    EXPECT_NE(name, "/QWERTY+DejaVuSans");
    // The tag has to agree between the page's font, the font that glyphFont returns for it, and
    // the descriptor's /FontName.
    QPDFObjectHandle target = pdfopt::glyphFont(out);
    EXPECT_EQ(target.getKey("/BaseFont").getName(), name);
    EXPECT_EQ(target.getKey("/FontDescriptor").getKey("/FontName").getName(), name);
    expectLooksTheSame(input, r.path);
  }
}

TEST(FontTables, EmbeddedTrueTypeProgramsLoseTheTablesNoReaderUses) {
  // A whole program the form needs and one that gets subset: both end without layout and
  // kerning tables and with a directory whose checksums hold.
  struct Case {
    const char* name;
    bool inFormResources;
  };
  for (const Case& c : {Case{"whole", true}, Case{"subset", false}}) {
    SCOPED_TRACE(c.name);
    Fixture f;
    QPDFObjectHandle font = f.simpleFont(kDejaVuSans, Fixture::Program::TrueType, "DejaVuSans");
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< >>");
    resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", font}}));
    // AV and fi are typical targets of kerning and ligature tables. PDF text is placed by
    // character codes and the font dictionary's widths, so dropping those tables must not move or
    // change anything.
    f.addPage("BT /F1 30 Tf 20 100 Td (AVATAR fi) Tj ET", resources);
    if (c.inFormResources) {
      QPDFObjectHandle acroform = QPDFObjectHandle::parse("<< /Fields [] >>");
      acroform.replaceKey("/DR", QPDFObjectHandle::parse("<< >>"));
      acroform.getKey("/DR").replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", font}}));
      f.pdf().getRoot().replaceKey("/AcroForm", f.pdf().makeIndirectObject(acroform));
    }
    const std::string input = f.save("tables.pdf");
    const std::string before = programBytes(font);
    // Without a droppable table in the input the later checks would pass without testing anything,
    // so the test stops here in that case.
    ASSERT_TRUE(hasReaderUnusedTable(before));
    Result r = optimize(input, subsetting());
    EXPECT_EQ(r.stats.fontsSubset, c.inFormResources ? 0 : 1);
    const std::string after = programBytes(pageFont(*r.pdf, "/F1"));
    EXPECT_FALSE(hasReaderUnusedTable(after));
    expectChecksumsHold(after);
    // /Length1 states the size of the decoded program, so it has to be updated whenever the
    // program bytes change.
    EXPECT_EQ(pageFont(*r.pdf, "/F1")
                  .getKey("/FontDescriptor")
                  .getKey("/FontFile2")
                  .getDict()
                  .getKey("/Length1")
                  .getIntValue(),
              int64_t(after.size()));
    // These comparisons fit the whole program only, since subsetting rewrites the glyph tables.
    if (c.inFormResources) {
      expectEveryGlyphKept(before, after);
      // Tables kept are carried over as they were.
      auto a = pdfopt::FontProgram::open(before, pdfopt::ProgramFormat::TrueType);
      auto b = pdfopt::FontProgram::open(after, pdfopt::ProgramFormat::TrueType);
      for (const char* tag : {"MATH", "FFTM", "name", "OS/2", "gasp", "maxp", "hhea"})
        EXPECT_TRUE(pdfopt::sfntTable(a->face(), tag) == pdfopt::sfntTable(b->face(), tag)) << tag;
    }
    expectLooksTheSame(input, r.path);

    // A second pass has nothing left to drop and leaves the program as it is.
    Result again = optimize(r.path, subsetting());
    // Equal bytes show that the steps settle after one pass, both for the whole program and for
    // one that is already a subset.
    EXPECT_EQ(programBytes(pageFont(*again.pdf, "/F1")), after);
  }
}

TEST(FontTables, DamagedOrCleanDirectoriesAreLeftAlone) {
  const std::string dejaVu = readFile(kDejaVuSans);
  // The result is dereferenced without a test, which relies on the installed font having at least
  // one droppable table. This cleaned copy then serves below as input with nothing left to remove.
  const std::string clean = *pdfopt::withoutReaderUnusedTables(dejaVu);
  std::string pastTheEnd = dejaVu;
  // Byte 20 is the highest byte of the first record's offset, so the offset becomes at least
  // 0x7F000000, more than two thousand million.
  pastTheEnd[12 + 8] = char(0x7F);  // the first table's offset far beyond the file
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"header only", dejaVu.substr(0, 12)},
      {"directory cut short", dejaVu.substr(0, 12 + 16 * 3)},
      {"table past the end", pastTheEnd},
      {"not an sfnt", "%PDF-1.7 and more bytes"},
      {"nothing to drop", clean},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // Damaged input and input with nothing to drop give the same empty result, so a caller keeps
    // its original bytes in both cases.
    EXPECT_FALSE(pdfopt::withoutReaderUnusedTables(bytes).has_value());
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
  // The data is labelled as Flate but is not a valid Flate stream. The second page lists the same
  // font and might show any of its characters, so what the readable first page shows is not enough
  // to subset by.
  page2.getKey("/Contents")
      .replaceStreamData("garbage", QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
  const std::string input = f.save("unreadable.pdf");
  Result r = optimize(input, subsetting());
  EXPECT_EQ(r.stats.fontsSubset, 0);
}

TEST(FontMerge, IdenticalProgramsAreStoredOnceAndSubsetTogether) {
  Fixture f;
  QPDFObjectHandle a = f.simpleFont(kDejaVuSans, Fixture::Program::TrueType, "DejaVuSans");
  // A second call embeds the file again, giving two font dictionaries with separate program
  // streams of identical bytes.
  QPDFObjectHandle b = f.simpleFont(kDejaVuSans, Fixture::Program::TrueType, "DejaVuSans");
  QPDFObjectHandle resources = QPDFObjectHandle::parse("<< >>");
  resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", a}, {"/F2", b}}));
  f.addPage("BT /F1 30 Tf 20 100 Td (Alpha) Tj /F2 30 Tf 0 -40 Td (Omega) Tj ET", resources);
  const std::string input = f.save("merge.pdf");

  auto options = onlyFonts();
  options.mergeEmbeddedFonts = true;
  Result merged = optimize(input, options);
  // The count is of programs folded into another one: two equal programs give 1.
  EXPECT_EQ(merged.stats.fontsMerged, 1);
  auto pa = pdfopt::fontPrograms(pageFont(*merged.pdf, "/F1"));
  auto pb = pdfopt::fontPrograms(pageFont(*merged.pdf, "/F2"));
  ASSERT_EQ(pa.size(), 1u);
  ASSERT_EQ(pb.size(), 1u);
  // Equal object numbers prove that both fonts point at one stored stream and not merely at equal
  // data.
  EXPECT_EQ(pa[0].getObjGen(), pb[0].getObjGen());
  // The two programs make up nearly all of the input, so dropping one leaves about half, well
  // below two thirds. The size has to be read before the next run, which writes to the same output
  // path.
  EXPECT_LT(std::filesystem::file_size(merged.path), std::filesystem::file_size(input) * 2 / 3);

  options.subsetFonts = true;
  Result both = optimize(input, options);
  // One shared program counts as one subset although two fonts use it. It must hold the letters of
  // both Alpha and Omega, which the render comparison confirms.
  EXPECT_EQ(both.stats.fontsSubset, 1);
  expectLooksTheSame(input, both.path);
}

TEST(FontStandard, EmbeddedStandardFontsGoOnlyWhenTheReaderCopyDrawsTheSame) {
  // The embedded program is DejaVu Sans in each case. Only the name, the flags and the encoding
  // differ, so these alone decide the expected outcome.
  struct Case {
    const char* name;
    const char* baseFont;
    const char* extra;  // added to the font dictionary
    int flags;
    bool removed;
  };
  // Flag value 32 marks a font that uses the standard Latin characters, and 4 marks a symbolic
  // one. In the last case code 72, the H of the shown text, is given a Cyrillic glyph, which a
  // reader's own Helvetica need not have.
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
    // simpleFont writes flags of 32, so the value of the case is put in afterwards.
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
    // Removed fonts are not compared by pixels: the reader's own font takes over from DejaVu Sans,
    // and the shapes differ by design of this fixture. Text and file structure still have to hold.
    if (c.removed) {
      // A subset tag describes an embedded program, so it has to go along with the program.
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
  // Both rounds start from the same saved input, and the second overwrites the first one's output.
  // The conversion must count once whether or not the program is also cut down.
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
  const char* names[] = {"pdfjs-160F-2019.pdf", "pdfjs-tracemonkey.pdf", "ocrmypdf-cmyk.pdf"};
  // One missing file skips the whole test before any work is done, so a partial corpus never
  // reports a pass.
  for (const char* name : names)
    if (testsupport::corpusFile(name).empty()) GTEST_SKIP() << testsupport::corpusMissing(name);
  testsupport::TempDir dir;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string source = testsupport::corpusFile(name);
    const std::string input = dir.path(name);
    // The output is written beside its input, so the work happens on a copy and the corpus folder
    // stays unchanged.
    std::filesystem::copy_file(source, input);
    pdfopt::Options options;  // subsetting, merging and bare CFF on
    Result r = optimize(input, options);
    EXPECT_TRUE(qpdfCheckPasses(r.path));
    EXPECT_EQ(extractText(input), extractText(r.path));
    // Page 1 alone is compared, at a low resolution of 50 dpi, but still byte for byte.
    EXPECT_TRUE(renderPage(input, 1, 50) == renderPage(r.path, 1, 50));
  }
}
