// The generated encoding tables: the committed file is what its generator writes from the tables
// beside it, and the lookups over them.
#include "fonts/EncodingTables.h"

#include <Programs.h>

#include <gtest/gtest.h>

namespace {

TEST(EncodingTables, AreWhatTheirGeneratorWrites) {
  const std::string sources = ENCODING_TABLES_SOURCES;
  const testsupport::ProgramRun run = testsupport::runProgram(
      {ENCODING_TABLES_GENERATOR, "--check", sources + "/encodings", sources + "/EncodingTables.cpp"});
  EXPECT_EQ(run.status, 0) << run.output;
}

TEST(EncodingTables, NamesCodesAndUnicodeAgree) {
  using namespace pdfopt::encodings;
  EXPECT_STREQ(kStandard[0101], "A");
  EXPECT_STREQ(kWinAnsi[0240], "space");  // WinAnsi encodes space twice
  EXPECT_EQ(kMacRoman[0312], std::string("space"));
  EXPECT_STREQ(kMacOsRoman[0312], "nbspace");
  EXPECT_EQ(kStandard[0200], nullptr);
  EXPECT_EQ(unicodeForName("Euro"), 0x20ACu);
  EXPECT_EQ(unicodeForName("uni20AC"), 0x20ACu);
  EXPECT_EQ(unicodeForName("u1F600"), 0x1F600u);
  EXPECT_FALSE(unicodeForName("uniD800"));  // a surrogate is no character
  EXPECT_EQ(macOsRomanCode("apple"), uint8_t(0360));
  EXPECT_TRUE(isStandardLatinName("germandbls"));
  EXPECT_FALSE(isStandardLatinName("Euro"));
  EXPECT_STREQ(kCffStandardStrings[0], ".notdef");
  EXPECT_STREQ(kCffStandardStrings[390], "Semibold");
}

}  // namespace
