// The content tokenizer every pass reads with, and the steps the image walks make of it.
#include "content/ContentTokens.h"
#include "content/WalkSteps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pdfopt {
namespace {

using content::WalkStep;

// Each operation as "op:bytes it spans".
std::vector<std::string> spans(const std::string& data, BadTokens bad, ContentReading* reading = nullptr) {
  std::vector<std::string> out;
  ContentReading r = readContentOps(data, bad, [&](ContentOp& op) {
    out.push_back(op.op + ":" + data.substr(op.begin, op.end - op.begin));
  });
  if (reading) *reading = std::move(r);
  return out;
}

TEST(ContentTokens, OperationsSpanTheirOperandsAndOperator) {
  struct Case {
    const char* data;
    std::vector<std::string> expected;
  } cases[] = {
      {"q 1 0 0 1 5 5 cm /Im0 Do Q", {"q:q", "cm:1 0 0 1 5 5 cm", "Do:/Im0 Do", "Q:Q"}},
      // An inline image is one operation from BI to EI, whatever its data holds.
      {"BI /W 2 /H 1 /CS /G /BPC 8 ID \x01Q\n EI\n0 g",
       {"BI:BI /W 2 /H 1 /CS /G /BPC 8 ID \x01Q\n EI", "g:0 g"}},
      // true, false and null are operands; comments and spaces are not.
      {"/OC << /On true /Off false /X null >> BDC % note\nEMC",
       {"BDC:/OC << /On true /Off false /X null >> BDC", "EMC:EMC"}},
      {"[(a) 120 (b)] TJ", {"TJ:[(a) 120 (b)] TJ"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    ContentReading reading;
    EXPECT_EQ(spans(c.data, BadTokens::Stop, &reading), c.expected);
    EXPECT_FALSE(reading.badToken);
    EXPECT_FALSE(reading.unfinishedInlineImage);
  }
}

TEST(ContentTokens, BadTokensStopOrAreLeftOut) {
  ContentReading stopped, skipped;
  EXPECT_EQ(spans("q > 1 g Q", BadTokens::Stop, &stopped), (std::vector<std::string>{"q:q"}));
  EXPECT_TRUE(stopped.badToken);
  EXPECT_EQ(spans("q > 1 g Q", BadTokens::Skip, &skipped), (std::vector<std::string>{"q:q", "g:1 g", "Q:Q"}));
  EXPECT_TRUE(skipped.badToken);
  ContentTokens tokens;
  EXPECT_FALSE(tokenizeContent("q > 1 g Q", tokens));
}

TEST(ContentTokens, UnfinishedInlineImageAndTrailingOperands) {
  // Data without EI comes as a bad token; a dictionary without ID leaves the image open.
  for (const char* data : {"q BI /W 1 /H 1 ID x", "q BI /W 1 /H 1 /F"}) {
    SCOPED_TRACE(data);
    ContentReading reading;
    EXPECT_EQ(spans(data, BadTokens::Skip, &reading), (std::vector<std::string>{"q:q"}));
    EXPECT_TRUE(reading.unfinishedInlineImage);
    ContentTokens tokens;
    EXPECT_FALSE(tokenizeContent(data, tokens));
  }
  ContentTokens tokens;

  ASSERT_TRUE(tokenizeContent("q 1 0 0", tokens));
  EXPECT_EQ(tokens.ops.size(), 1u);
  EXPECT_EQ(tokens.trailingOperands.size(), 3u);
}

// The data of an inline image starts after the one character that follows ID, as qpdf reads it
// when it moves inline images into XObjects.
TEST(ContentTokens, InlineImageDataStartsAfterTheCharacterFollowingId) {
  std::vector<std::string> images;
  forEachContentToken("BI /W 3 /H 1 /BPC 8 /CS /G ID abc EI", [&](const QPDFTokenizer::Token& token, size_t) {
    if (token.getType() == QPDFTokenizer::tt_inline_image) images.push_back(token.getValue());
    return true;
  });
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].substr(0, 3), "abc");
}

TEST(WalkSteps, PathsBecomeClipBoxesAndDrawingsKeepTheirPlace) {
  const std::string data =
      "q 2 0 0 2 0 0 cm 0 0 10 20 re W n /Im1 Do Q 5 5 m 6 6 l S BT /Im2 Do ET /A /Im3 Do";
  content::WalkSteps steps = content::walkStepsOf(data, false);
  std::vector<int> kinds;
  for (const WalkStep& s : steps.steps) kinds.push_back(s.kind);
  EXPECT_EQ(kinds, (std::vector<int>{WalkStep::Save, WalkStep::Concat, WalkStep::ClipPath, WalkStep::Draw,
                                     WalkStep::Restore, WalkStep::Draw, WalkStep::Draw}));
  EXPECT_EQ(std::vector<double>(steps.steps[2].v, steps.steps[2].v + 4), (std::vector<double>{0, 0, 10, 20}));
  ASSERT_EQ(steps.sites.size(), 3u);
  auto text = [&](const content::DoSite& site) { return data.substr(site.begin, site.end - site.begin); };
  EXPECT_EQ(text(steps.sites[0]), "/Im1 Do");
  EXPECT_TRUE(steps.sites[0].plain);
  EXPECT_FALSE(steps.sites[0].inText);
  EXPECT_TRUE(steps.sites[1].inText);
  // Two operands: only the operator is a place the image cut may wrap.
  EXPECT_FALSE(steps.sites[2].plain);
  EXPECT_EQ(text(steps.sites[2]), "Do");
  EXPECT_EQ(steps.steps[6].name, "/Im3");
}

TEST(WalkSteps, TextStepsOnlyWhenAskedAndShowRunsFolded) {
  const std::string data = "BT /F1 12 Tf 100 Tz (a) Tj (b) Tj [(c)] TJ ET";
  EXPECT_TRUE(content::walkStepsOf(data, false).steps.empty());
  std::vector<int> kinds;
  for (const WalkStep& s : content::walkStepsOf(data, true).steps) kinds.push_back(s.kind);
  EXPECT_EQ(kinds, (std::vector<int>{WalkStep::BeginText, WalkStep::SetFont, WalkStep::HorizScale,
                                     WalkStep::ShowText}));
}

}  // namespace
}  // namespace pdfopt
