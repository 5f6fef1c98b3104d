// Tests of the structure counts, on documents built in memory with qpdf.
#include "StructureCounts.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

namespace bench {
namespace {

// Parsed text yields a direct object. Making it indirect gives it an object number, so several
// parents can refer to the same object and references can form loops.
QPDFObjectHandle indirect(QPDF& pdf, const std::string& text) {
  return pdf.makeIndirectObject(QPDFObjectHandle::parse(text));
}

// Appends at the end (false means not first). The returned handle refers to the page in the
// document, so keys set on it later show up there.
QPDFObjectHandle addPage(QPDF& pdf) {
  QPDFObjectHandle page = indirect(pdf, "<< /Type /Page /MediaBox [0 0 200 200] >>");
  QPDFPageDocumentHelper(pdf).addPage(page, false);
  return page;
}

// Two pages with every counted part; parts shared or looped are there to be counted once.
void buildFullDocument(QPDF& pdf) {
  QPDFObjectHandle page1 = addPage(pdf);
  QPDFObjectHandle page2 = addPage(pdf);
  QPDFObjectHandle root = pdf.getRoot();

  // Six annotation entries come out of this block: link and its copy give links=2, note and popup
  // give annotations=2, street and town give fields=2. The popup is reachable from /Annots and
  // from the note's /Popup, yet counts once.
  QPDFObjectHandle link = indirect(pdf, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>");
  QPDFObjectHandle popup = indirect(pdf, "<< /Type /Annot /Subtype /Popup /Rect [0 0 50 50] >>");
  QPDFObjectHandle note = indirect(pdf, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>");
  note.replaceKey("/Popup", popup);

  // Holds the /FT that both kids inherit. It is no widget itself and adds nothing to fields=2.
  QPDFObjectHandle parent = indirect(pdf, "<< /T (address) /FT /Tx >>");
  QPDFObjectHandle street =
      indirect(pdf, "<< /Type /Annot /Subtype /Widget /T (street) /Rect [0 20 100 40] >>");
  QPDFObjectHandle town = indirect(pdf, "<< /Type /Annot /Subtype /Widget /T (town) /Rect [0 20 100 40] >>");
  street.replaceKey("/Parent", parent);
  town.replaceKey("/Parent", parent);
  parent.replaceKey("/Kids", QPDFObjectHandle::newArray({street, town}));
  root.replaceKey("/AcroForm", QPDFObjectHandle::parse("<< /Fields [] >>"));
  // getKey returns a handle to the same array, so appending changes the form in place.
  root.getKey("/AcroForm").getKey("/Fields").appendItem(parent);

  page1.replaceKey("/Annots", QPDFObjectHandle::newArray({link, note, popup, street}));
  // The shallow copy is an object of its own, so it counts as a second link; the same handle here
  // would be a shared one.
  page2.replaceKey("/Annots", QPDFObjectHandle::newArray({town, link.shallowCopy()}));

  // The outline root is not a bookmark: A, A.1 and B make bookmarks=3.
  QPDFObjectHandle outlines = indirect(pdf, "<< /Type /Outlines >>");
  QPDFObjectHandle a = indirect(pdf, "<< /Title (A) >>");
  QPDFObjectHandle a1 = indirect(pdf, "<< /Title (A.1) >>");
  QPDFObjectHandle b = indirect(pdf, "<< /Title (B) >>");
  outlines.replaceKey("/First", a);
  outlines.replaceKey("/Last", b);
  a.replaceKey("/Parent", outlines);
  a.replaceKey("/Next", b);
  a.replaceKey("/First", a1);
  a.replaceKey("/Last", a1);
  a1.replaceKey("/Parent", a);
  b.replaceKey("/Parent", outlines);
  b.replaceKey("/Prev", a);
  b.replaceKey("/Next", a);  // a damaged file's loop back to the first item
  root.replaceKey("/Outlines", outlines);

  QPDFObjectHandle tree = indirect(pdf, "<< /Type /StructTreeRoot >>");
  QPDFObjectHandle document = indirect(pdf, "<< /S /Document >>");
  QPDFObjectHandle paragraph = indirect(pdf, "<< /S /P /K 0 >>");
  QPDFObjectHandle figure = indirect(pdf, "<< /S /Figure >>");
  paragraph.replaceKey("/Pg", page1);
  // Only Document, P and Figure make structure=3. The marked-content reference is no element, the
  // paragraph is also a kid of the document, and tree leads back to the root.
  figure.replaceKey("/K", QPDFObjectHandle::newArray(
                              {QPDFObjectHandle::parse("<< /Type /MCR /MCID 1 >>"), paragraph, tree}));
  document.replaceKey("/K", QPDFObjectHandle::newArray({paragraph, figure}));
  document.replaceKey("/P", tree);
  tree.replaceKey("/K", document);
  root.replaceKey("/StructTreeRoot", tree);
  root.replaceKey("/MarkInfo", QPDFObjectHandle::parse("<< /Marked true >>"));
  root.replaceKey("/OutputIntents",
                  QPDFObjectHandle::parse(
                      "[<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (CGATS TR 001) >>]"));
}

TEST(StructureCountsTest, CountsEachPartOnce) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table must not capture.
    void (*build)(QPDF&);
    std::string expected;
  };
  const Case cases[] = {
      {"bare page", [](QPDF& pdf) { addPage(pdf); },
       "pages=1 links=0 annotations=0 fields=0 bookmarks=0 structure=0 intents=0 marked=0"},
      {"every part", buildFullDocument,
       "pages=2 links=2 annotations=2 fields=2 bookmarks=3 structure=3 intents=1 marked=1"},
      {"structure root without kids, marked false",
       [](QPDF& pdf) {
         addPage(pdf);
         // Without /K the root has no elements, so structure stays 0.
         pdf.getRoot().replaceKey("/StructTreeRoot", QPDFObjectHandle::parse("<< /Type /StructTreeRoot >>"));
         pdf.getRoot().replaceKey("/MarkInfo", QPDFObjectHandle::parse("<< /Marked false >>"));
       },
       "pages=1 links=0 annotations=0 fields=0 bookmarks=0 structure=0 intents=0 marked=0"},
  };
  for (const Case& c : cases) {
    QPDF pdf;
    // Must precede build, which needs a root and a page tree.
    pdf.emptyPDF();
    pdf.setSuppressWarnings(true);
    c.build(pdf);
    // EXPECT lets the remaining cases run after a mismatch; what names the failing one.
    EXPECT_EQ(formatCounts(countStructure(pdf)), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace bench
