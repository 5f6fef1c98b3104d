// Type 1 programs converted to CFF: every glyph of the URW fonts draws the same outline.
#include "FontFixtures.h"

#include "fonts/CffFont.h"
#include "fonts/Type1Font.h"
#include "fonts/Type1ToCff.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

using namespace fonttest;

namespace {

// Each test that needs these fonts skips itself when they are absent, so a machine without them
// reports skips and not failures.
const char* kUrwDir = "/usr/share/fonts/type1/urw-base35";

// Directory iteration comes in no defined order, so the paths are sorted to give the same sequence
// on each run. A missing directory gives an empty list, which the caller turns into a skip.
std::vector<std::string> urwFonts() {
  std::vector<std::string> out;
  if (!std::filesystem::is_directory(kUrwDir)) return out;
  for (const auto& e : std::filesystem::directory_iterator(kUrwDir))
    if (e.path().extension() == ".t1") out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Where the trailer of zeros before cleartomark starts.
size_t trailerStart(const std::string& t1) {
  // Searches from the end, because encrypted bytes earlier in the program could hold any text. The
  // word must be present. The walk back then passes over zeros and line breaks and stops just
  // after the last other byte.
  size_t pos = t1.rfind("cleartomark");
  while (pos > 0 && (t1[pos - 1] == '0' || t1[pos - 1] == '\r' || t1[pos - 1] == '\n')) --pos;
  return pos;
}

// The same program as PFB segments, or with its eexec part in hex.
std::string asPfb(const std::string& t1) {
  // The 6 is the five letters of "eexec" plus the one separator after it, so the encrypted part
  // starts exactly at key.
  const size_t key = t1.find("eexec") + 6;
  const size_t zeros = trailerStart(t1);
  // A segment is the byte 0x80, a type, a four-byte length with the lowest byte first, then the
  // data. For 300 bytes (0x12C) the length is written 2C 01 00 00.
  auto segment = [](int type, const std::string& data) {
    std::string s{char(0x80), char(type)};
    for (int k = 0; k < 4; ++k) s += char((data.size() >> (8 * k)) & 0xFF);
    return s + data;
  };
  // The clear text and the trailer are type 1 (text), the encrypted part between them is type 2
  // (binary), and type 3 marks the end and carries no length.
  return segment(1, t1.substr(0, key)) + segment(2, t1.substr(key, zeros - key)) +
         segment(1, t1.substr(zeros)) + std::string{char(0x80), char(3)};
}

std::string withHexEexec(const std::string& t1) {
  const size_t key = t1.find("eexec") + 6;
  const size_t zeros = trailerStart(t1);
  std::string out = t1.substr(0, key);
  static const char* digits = "0123456789abcdef";
  for (size_t i = key; i < zeros; ++i) {
    // The cast to an unsigned byte comes before the shift, as a negative char would index outside
    // the digits. The byte 0xD9 becomes "d9".
    out += digits[uint8_t(t1[i]) >> 4];
    out += digits[uint8_t(t1[i]) & 15];
    // Breaks the line after every 32 bytes, which is 64 digits, so a reader has to skip white
    // space between digits.
    if ((i - key) % 32 == 31) out += '\n';
  }
  return out + t1.substr(zeros);
}

// The conversion's own processor time: a busy machine stretches wall-clock time, not this.
long threadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  // Whole seconds and nanoseconds are joined: 1 s and 250000000 ns give 1250. Only differences
  // between two calls on one thread mean anything.
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

}  // namespace

TEST(Type1ToCff, EveryUrwFontConvertsToSmallerCffThatDrawsTheSame) {
  const auto fonts = urwFonts();
  if (fonts.empty()) GTEST_SKIP() << "no URW Type 1 fonts";
  for (const std::string& path : fonts) {
    SCOPED_TRACE(path);
    const std::string data = readFile(path);
    // The measured span covers parsing and conversion. The outline comparison further down stays
    // outside it, so its cost cannot trip the time bound.
    const long start = threadMilliseconds();
    auto font = pdfopt::Type1Font::parse(data);
    ASSERT_TRUE(font);
    auto cff = pdfopt::convertType1ToCff(*font);
    const long took = threadMilliseconds() - start;
    ASSERT_TRUE(cff);
    std::string why;
    EXPECT_TRUE(pdfopt::cffDrawsLikeType1(*font, *cff, &why)) << why;
    EXPECT_LT(cff->size(), data.size());
    // A few milliseconds optimised; the bound only catches work that grows out of hand, also
    // in sanitizer builds.
    EXPECT_LT(took, 2000);
    // Reading the result back checks that it is a well-formed CFF font in its own right, with no
    // glyph lost or added.
    auto parsed = pdfopt::CffFont::parse(*cff);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->glyphCount(), font->glyphNames().size());
  }
}

TEST(Type1ToCff, StorageFormsReadAlikeAndDamageIsRefused) {
  const std::string path = std::string(kUrwDir) + "/NimbusSans-Regular.t1";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no URW Type 1 fonts";
  const std::string t1 = readFile(path);
  auto reference = pdfopt::Type1Font::parse(t1);
  ASSERT_TRUE(reference);
  const auto expected = pdfopt::convertType1ToCff(*reference);
  ASSERT_TRUE(expected);
  struct Case {
    const char* name;
    std::string data;
    bool readable;
  };
  // Ends right after the eexec separator, so the font's header is intact but there is no encrypted
  // part to read.
  const std::string pfa = t1.substr(0, t1.find("eexec") + 6);
  const Case cases[] = {
      {"pfb segments", asPfb(t1), true},
      {"hex eexec", withHexEexec(t1), true},
      {"clear part only", pfa, false},
      {"cut in the charstrings", t1.substr(0, t1.size() * 2 / 3), false},
      {"not a font", "%!PS\n/x 1 def\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto font = pdfopt::Type1Font::parse(c.data);
    EXPECT_EQ(font.has_value(), c.readable);
    if (font) {
      // A readable form must convert to exactly the bytes the original gives, so the storage form
      // leaves no trace in the output.
      EXPECT_EQ(pdfopt::convertType1ToCff(*font), expected);
    }
  }
}

TEST(Type1ToCff, DictionaryBracketsInTheClearPartAreRead) {
  const std::string path = std::string(kUrwDir) + "/NimbusSans-Regular.t1";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no URW Type 1 fonts";
  std::string t1 = readFile(path);
  const size_t at = t1.find("/FontName");
  ASSERT_NE(at, std::string::npos);
  // The extra dictionary goes in ahead of /FontName: its inner string has to be found, and reading
  // has to go on correctly after the closing brackets.
  t1.insert(at, "/Extra << /FullName (Probe Name) >> def\n");
  auto font = pdfopt::Type1Font::parse(t1);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->infoStrings().at("FullName"), "Probe Name");
  EXPECT_EQ(font->fontName(), "NimbusSans-Regular");
}

TEST(Type1ToCff, SubsetKeepsAccentPartsAndNotdef) {
  const std::string path = std::string(kUrwDir) + "/NimbusRoman-Regular.t1";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no URW Type 1 fonts";
  auto font = pdfopt::Type1Font::parse(readFile(path));
  ASSERT_TRUE(font);
  // One plain glyph, one accented glyph that may need others to draw it, and one name the font
  // lacks, which must not make the conversion fail.
  const std::set<std::string> keep{"A", "eacute", "nosuchglyph"};
  // The closed set is the requested glyphs plus what they depend on, so its size, not that of
  // keep, is the expected glyph count.
  const auto kept = pdfopt::closedGlyphSet(*font, keep);
  auto cff = pdfopt::convertType1ToCff(*font, &keep);
  ASSERT_TRUE(cff);
  auto parsed = pdfopt::CffFont::parse(*cff);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->glyphCount(), kept.size());
  for (const char* name : {".notdef", "A", "eacute"}) EXPECT_TRUE(parsed->glyphForName(name)) << name;
  EXPECT_FALSE(parsed->glyphForName("B"));
  std::string why;
  EXPECT_TRUE(pdfopt::cffDrawsLikeType1(*font, *cff, &why)) << why;
}

TEST(Type1ToCff, DamagedProgramsAreReadSafely) {
  const std::string path = std::string(kUrwDir) + "/NimbusSans-Regular.t1";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no URW Type 1 fonts";
  const std::string t1 = readFile(path);
  const std::set<std::string> keep{"A", "g", "fi"};
  // A fixed seed makes every run damage the same bytes, so a failing round can be repeated.
  uint32_t seed = 12345;
  auto random = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 80; ++round) {
    std::string data = t1;
    // Odd rounds cut the file at a random length, possibly to nothing; even rounds overwrite up to
    // four bytes in place.
    if (round % 2) {
      data.resize(random() % data.size());
    } else {
      // The new byte comes from bits 16 and up, since the lowest bits of such a generator repeat
      // after very few steps.
      for (int k = 0; k < 4; ++k) data[random() % data.size()] = char(random() >> 16);
    }
    auto font = pdfopt::Type1Font::parse(data, 0, 0);
    // Being refused is a fine outcome here. Nothing is asserted about the results: the round
    // passes when each call returns without crashing, which is most telling in sanitizer builds.
    if (!font) continue;
    auto cff = pdfopt::convertType1ToCff(*font, &keep);
    if (cff) pdfopt::cffDrawsLikeType1(*font, *cff);
  }
}
