// Content read on several threads: the same bytes, complete or not, as the one-thread reading.
#include "codecs/FlateStreams.h"
#include "content/ContentData.h"
#include "content/WalkSteps.h"

#include <PdfBuilder.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pdfopt::test {
namespace {

using testsupport::PdfBuilder;

// Pages with every kind of /Contents the passes meet, more of them than one batch of reading.
std::vector<QPDFObjectHandle> mixedPages(PdfBuilder& b) {
  b.pdf().setSuppressWarnings(true);  // the damaged streams' warnings
  std::vector<QPDFObjectHandle> pages;
  for (int i = 0; i < 150; ++i) {
    const std::string text = "q 1 0 0 1 " + std::to_string(i) + " 0 cm /Im" + std::to_string(i) +
                             " Do Q BT (" + std::string(size_t(i) * 7, 'x') + ") Tj ET";
    const std::string flate = deflateData(text, 9);
    QPDFObjectHandle page = b.addPage("");
    QPDFObjectHandle contents;
    switch (i % 9) {
      case 0:  // unfiltered
        contents = b.stream("<< >>", text);
        break;
      case 1:  // plain Flate
        contents = b.stream("<< /Filter /FlateDecode >>", flate);
        break;
      case 2:  // an array: Flate, a null entry, unfiltered; streams of one page join with newlines
        contents = b.object("[" + PdfBuilder::ref(b.stream("<< /Filter [/FlateDecode] >>", flate)) +
                            " null " + PdfBuilder::ref(b.stream("<< >>", "0 0 m 1 1 l S")) + "]");
        break;
      case 3:  // Flate cut short: incomplete, with what decoded
        contents = b.stream("<< /Filter /FlateDecode >>", flate.substr(0, flate.size() / 2));
        break;
      case 4:  // another filter, read by qpdf alone
        contents = b.stream("<< /Filter /ASCIIHexDecode >>", "71 20 51>");
        break;
      case 5:  // Flate with a predictor
        contents = b.stream("<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >> >>",
                            deflateData(std::string("\x00q Q\n", 5), 9));
        break;
      case 6:  // no content
        contents = QPDFObjectHandle::newNull();
        break;
      case 7:  // not content at all
        contents = QPDFObjectHandle::newInteger(7);
        break;
      default:  // Flate with trailing bytes after its end
        contents = b.stream("<< /Filter /FlateDecode >>", flate + "\r\n");
        break;
    }
    page.replaceKey("/Contents", contents);
    pages.push_back(page);
  }
  return pages;
}

TEST(ContentDataTest, ContentReadOnSeveralThreadsIsTheContentReadOnOne) {
  PdfBuilder b;
  std::vector<QPDFObjectHandle> pages = mixedPages(b);
  std::vector<ContentPiece> pieces;
  for (auto& page : pages) pieces.push_back(contentPieceOf(page.getKey("/Contents")));
  std::vector<std::string> bytes(pages.size());
  std::vector<int> complete(pages.size(), -1);
  readContentsInParallel(
      pieces, 4,
      [&](size_t i, std::string& out) { return readContentBytes(pages[i].getKey("/Contents"), out); },
      [&](size_t i, const std::string& data, bool whole) {
        EXPECT_EQ(complete[i], -1) << "page " << i << " was handed over twice";
        bytes[i] = data;
        complete[i] = whole;
      });
  for (size_t i = 0; i < pages.size(); ++i) {
    std::string expected;
    const bool whole = readContentBytes(pages[i].getKey("/Contents"), expected);
    EXPECT_EQ(bytes[i], expected) << "page " << i;
    EXPECT_EQ(complete[i], whole ? 1 : 0) << "page " << i;
  }
}

TEST(ContentDataTest, PageStepsReadOnSeveralThreadsAreThoseReadOnOne) {
  PdfBuilder b;
  std::vector<QPDFObjectHandle> pages = mixedPages(b);
  std::vector<bool> withText(pages.size());
  for (size_t i = 0; i < pages.size(); ++i) withText[i] = i % 2 == 0;
  const auto steps = content::readPageStepsInParallel(pages, withText, 4);
  ASSERT_EQ(steps.size(), pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    const auto one = content::readPageSteps(pages[i], withText[i]);
    ASSERT_TRUE(steps[i]) << "page " << i;
    EXPECT_EQ(steps[i]->steps.size(), one->steps.size()) << "page " << i;
    EXPECT_EQ(steps[i]->sites.size(), one->sites.size()) << "page " << i;
    EXPECT_EQ(steps[i]->length, one->length) << "page " << i;
    EXPECT_EQ(steps[i]->complete, one->complete) << "page " << i;
    EXPECT_EQ(steps[i]->badToken, one->badToken) << "page " << i;
    for (size_t k = 0; k < std::min(steps[i]->steps.size(), one->steps.size()); ++k) {
      EXPECT_EQ(steps[i]->steps[k].kind, one->steps[k].kind) << "page " << i << " step " << k;
      EXPECT_EQ(steps[i]->steps[k].name, one->steps[k].name) << "page " << i << " step " << k;
    }
  }
}

}  // namespace
}  // namespace pdfopt::test
