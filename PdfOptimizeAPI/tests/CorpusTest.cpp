// Every corpus file through the library with the default profile and with everything stripped
// that may be: each output passes the qpdf command's check, keeps its pages, boxes, rotation,
// labels, outlines, links and fields (those not stripped), and is no larger than its input.
#include "PdfOptimizeAPI.h"

#include <Corpus.h>
#include <Files.h>
#include <PdfBuilder.h>
#include <Programs.h>
#include <TempDir.h>

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QUtil.hh>

#include <gtest/gtest.h>

#include <CaseName.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>

namespace pdfopt::test {
namespace {

using namespace testsupport;

namespace fs = std::filesystem;

// Runs each PDF of the corpus folder through the library once per row of kConfigurations, then
// reduces input and output to plain strings with factsOf and compares the two. factsOf first maps
// each page's object id to its position, so linkTarget and collectOutlines can name a destination
// in a way that survives renumbered objects. The row's strip bits decide which facts must be equal
// and which must be gone. The password looked up by file name serves opening, saving, checking and
// reading back alike.
std::string corpusPassword(const std::string& name) {
  if (name == "pdfjs-issue3371.pdf") return "ELXRTQWS";
  if (name == "pypdf-libreoffice-writer-password.pdf") return "openpassword";
  return "";
}

// What an optimised file must keep: per page its boxes, rotation, label and links; the outline
// tree; the form fields.
struct DocumentFacts {
  std::vector<std::string> pages;
  std::vector<std::string> labels;
  std::vector<std::string> links;
  std::vector<std::string> outlines;
  // A set, so neither the order of the fields nor repeated names count in the comparison.
  std::set<std::string> fields;
};

std::string numbers(QPDFObjectHandle array) {
  if (!array.isArray()) return "-";
  std::string text;
  for (auto& item : array.getArrayAsVector()) {
    double value = 0;
    if (!item.getValueAsNumber(value)) return "?";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f ", value);
    text += buffer;
  }
  return text;
}

// Tries a URI first, then /Dest, and falls back to the action's type, so a link with a /GoTo
// action and no /Dest yields just "/GoTo".
std::string linkTarget(QPDFObjectHandle annot, const std::map<QPDFObjGen, int>& pageIndex) {
  auto action = annot.getKey("/A");
  if (action.isDictionary() && action.getKey("/URI").isString()) return action.getKey("/URI").getUTF8Value();
  auto dest = annot.getKey("/Dest");
  if (dest.isArray() && dest.getArrayNItems() > 0) {
    auto it = pageIndex.find(dest.getArrayItem(0).getObjGen());
    // An explicit destination whose first item is no page of this document still counts as one,
    // but without a position.
    return it == pageIndex.end() ? "dest" : "page " + std::to_string(it->second);
  }
  if (dest.isName() || dest.isString()) return "named " + dest.unparse();
  return action.isDictionary() ? action.getKey("/S").unparse() : "-";
}

// Walks the tree depth first, each parent before its children; the depth in the text makes a
// changed nesting show even when titles and order stay the same.
void collectOutlines(std::vector<QPDFOutlineObjectHelper> items, int depth,
                     const std::map<QPDFObjGen, int>& pageIndex, std::vector<std::string>& out) {
  for (auto& item : items) {
    // Bounds the walk on huge or endlessly nested outlines. out is shared by the whole recursion,
    // so its limit holds for the entire tree; input and output are cut at the same point.
    if (out.size() > 5000 || depth > 50) return;
    auto page = item.getDestPage();
    auto it = pageIndex.find(page.getObjGen());
    out.push_back(std::to_string(depth) + " " + item.getTitle() + " -> " +
                  (it == pageIndex.end() ? std::string("-") : std::to_string(it->second)));
    collectOutlines(item.getKids(), depth + 1, pageIndex, out);
  }
}

DocumentFacts factsOf(const std::string& path, const std::string& password) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str(), password.c_str());
  DocumentFacts facts;
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  std::map<QPDFObjGen, int> pageIndex;
  // Must be complete before links are read, since a link may point to a later page.
  for (size_t i = 0; i < pages.size(); ++i)
    pageIndex[pages[i].getObjectHandle().getObjGen()] = static_cast<int>(i);
  QPDFPageLabelDocumentHelper labels(pdf);
  for (size_t i = 0; i < pages.size(); ++i) {
    auto page = pages[i];
    // getAttribute also looks in the parent nodes, so a value moved between the page tree and the
    // page compares equal.
    auto rotate = page.getAttribute("/Rotate", false);
    // Brings equivalent angles to one value from 0 to 359: -90 becomes 270 and 450 becomes 90.
    int rotation = rotate.isInteger() ? static_cast<int>(((rotate.getIntValue() % 360) + 360) % 360) : 0;
    // The bleed, trim and art boxes are not inheritable in PDF, so they are read from the page
    // itself.
    facts.pages.push_back("media " + numbers(page.getAttribute("/MediaBox", false)) + "crop " +
                          numbers(page.getAttribute("/CropBox", false)) + "bleed " +
                          numbers(page.getObjectHandle().getKey("/BleedBox")) + "trim " +
                          numbers(page.getObjectHandle().getKey("/TrimBox")) + "art " +
                          numbers(page.getObjectHandle().getKey("/ArtBox")) + "rotate " +
                          std::to_string(rotation));
    facts.labels.push_back(
        labels.hasPageLabels() ? labels.getLabelForPage(static_cast<long long>(i)).unparse() : "-");
    // One entry per page, empty when it has no links; the test relies on this when links are
    // stripped.
    std::string links;
    for (auto& annot : page.getAnnotations("/Link"))
      links += linkTarget(annot.getObjectHandle(), pageIndex) + "; ";
    facts.links.push_back(links);
  }
  collectOutlines(QPDFOutlineDocumentHelper(pdf).getTopLevelOutlines(), 0, pageIndex, facts.outlines);
  QPDFAcroFormDocumentHelper form(pdf);
  if (form.hasAcroForm())
    for (auto& field : form.getFormFields()) facts.fields.insert(field.getFullyQualifiedName());
  return facts;
}

struct Configuration {
  const char* name;
  // Tells the test what to expect and is not passed to the library; it must agree with what
  // configure sets, or with the library's defaults when configure is empty.
  uint32_t strip;
  std::function<void(PdfOptimizeObject*)> configure;
};

// Every option that cannot change how a page looks, switched on.
void everyLosslessOption(PdfOptimizeObject* o) {
  // The same value as in the StrippedLossless row; change both together.
  PdfOptimizeSetStrip(o, 1979);
  PdfOptimizeSetOptimizeResources(o, 1);
  PdfOptimizeSetRemoveRedundantObjects(o, 1);
  PdfOptimizeSetSubsetFonts(o, 1);
  PdfOptimizeSetMergeEmbeddedFonts(o, 1);
  PdfOptimizeSetRemoveStandardFonts(o, 1);
  PdfOptimizeSetConvertToCFF(o, 1);
  PdfOptimizeSetReduceColorComplexity(o, 1);
  PdfOptimizeSetClipImages(o, 1);
}

// 68 is 64 + 4, so links (256) and fields (128) must survive; 1979 contains both bits, so both
// must be gone.
const Configuration kConfigurations[] = {
    {"DefaultProfile", 68, {}},
    {"StrippedLossless", 1979, everyLosslessOption},
};

// gtest prints the parameter in failure messages.
void PrintTo(const Configuration& configuration, std::ostream* out) {
  *out << configuration.name;
}

class CorpusFiles : public testing::TestWithParam<Configuration> {};

TEST_P(CorpusFiles, GiveCheckedFilesThatKeepTheirStructureAndAreNoLarger) {
  const std::string corpus = corpusFolder();
  if (corpus.empty()) GTEST_SKIP() << corpusMissing("*.pdf");
  const Configuration& configuration = GetParam();
  bool linksGo = configuration.strip & 256;
  bool fieldsGo = configuration.strip & 128;
  TempDir dir;
  int files = 0;
  for (auto& entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() != ".pdf") continue;
    std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::string password = corpusPassword(name);
    std::string input = dir.file(name), output = dir.file("out-" + name);
    fs::copy_file(entry.path(), input);
    {
      PdfOptimizeObject* o = PdfOptimizeCreateObject();
      ASSERT_NE(PdfOptimizeOpenA(o, input.c_str(), password.c_str()), 0) << PdfOptimizeGetErrorMessageA(o);
      // Calling an empty std::function would throw, and the default row has one.
      if (configuration.configure) configuration.configure(o);
      int32_t saved = PdfOptimizeSaveAsA(o, output.c_str(), password.c_str(), "", -2);
      // The message is fetched while the object still exists and asserted after its destruction,
      // so a failed save releases the object too.
      std::string error = saved ? "" : PdfOptimizeGetErrorMessageA(o);
      PdfOptimizeDestroyObject(o);
      ASSERT_EQ(error, "");
    }
    EXPECT_EQ(qpdfCheckReport(output, password), "");
    EXPECT_LE(fileSize(output), fileSize(input));

    DocumentFacts before = factsOf(input, password), after = factsOf(output, password);
    EXPECT_EQ(after.pages, before.pages);
    EXPECT_EQ(after.labels, before.labels);
    EXPECT_EQ(after.outlines, before.outlines);
    if (linksGo) {
      // Expects as many empty strings as the input has pages, so a lost page fails here as well.
      EXPECT_EQ(after.links, std::vector<std::string>(before.links.size(), ""));
    } else {
      EXPECT_EQ(after.links, before.links);
    }
    if (fieldsGo) {
      EXPECT_TRUE(after.fields.empty());
    } else {
      EXPECT_EQ(after.fields, before.fields);
    }
    // Removed per file, so the temporary folder never holds the whole corpus.
    fs::remove(input);
    fs::remove(output);
    ++files;
  }
  // A folder without PDFs would otherwise pass with nothing tested.
  EXPECT_GT(files, 0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFiles, testing::ValuesIn(kConfigurations), testsupport::CaseName());

}  // namespace
}  // namespace pdfopt::test
