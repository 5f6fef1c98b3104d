// The library through its C interface: opening, saving, strip mask, image removal, info and XMP,
// image list and extraction.
#include "CApiChecks.h"
#include "PdfOptimizeAPI.h"

#include <Corpus.h>
#include <Files.h>
#include <PdfBuilder.h>
#include <Programs.h>
#include <TempDir.h>

#include <qpdf/Pl_DCT.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <zlib.h>

#include <unistd.h>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

namespace pdfopt::test {
namespace {

using namespace testsupport;

namespace fs = std::filesystem;
using B = PdfBuilder;

// One library object for the length of a test.
class Object {
 public:
  // The handle is not checked here. Were creation to fail, the null handle would make the calls
  // that follow return 0, so a test would fail on its own expectations.
  Object() : m_object(PdfOptimizeCreateObject()) {}
  // Destroying also releases a document that is still open, so tests leave out PdfOptimizeClose.
  ~Object() { PdfOptimizeDestroyObject(m_object); }
  // The wrapper owns the handle; a copy would destroy it a second time.
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  // Lets an Object be passed straight to the C functions. Ownership stays here, so the pointer
  // must not outlive the wrapper.
  operator PdfOptimizeObject*() const { return m_object; }
  // A null message means no error and becomes "". The text is copied into a std::string, so
  // callers can keep it past further calls and past the object itself.
  std::string error() const {
    const char* m = PdfOptimizeGetErrorMessageA(m_object);
    return m ? m : "";
  }

 private:
  PdfOptimizeObject* m_object;
};

// Reads a file with qpdf directly, so results are judged independently of the library's own
// getters. Suppressing keeps warnings off the console but still collects them, which checkPdf
// relies on. Throws when the file cannot be opened, for example with a wrong password. Objects are
// resolved lazily from the file, so it has to stay in place while the result is in use.
std::unique_ptr<QPDF> load(const std::string& path, const std::string& password = "") {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->processFile(path.c_str(), password.c_str());
  return pdf;
}

// parseContents needs a receiver, but the check is the parse itself, so whatever it delivers is
// dropped.
class NoCallbacks : public QPDFObjectHandle::ParserCallbacks {
  void handleObject(QPDFObjectHandle) override {}
  void handleEOF() override {}
};

// What qpdf --check looks at: the file reads without warnings, every stream decodes, every
// page's content parses. Returns the problems found ("" when none).
std::string checkPdf(const std::string& path, const std::string& password = "") {
  // qpdf reports trouble both as exceptions and as collected warnings. Both end up as text here,
  // so a comparison with "" prints the reason when it fails.
  try {
    auto pdf = load(path, password);
    for (auto& object : pdf->getAllObjects()) {
      if (!object.isStream()) continue;
      Pl_Discard discard;
      // The generalized level undoes filters such as Flate and LZW but leaves image codecs like
      // DCT as stored, so damage inside a JPEG is not noticed here. Warnings are suppressed for
      // this call because the return value already reports the failure.
      if (!object.pipeStreamData(&discard, nullptr, 0, qpdf_dl_generalized, true))
        return "stream " + object.getObjGen().unparse(' ') + " does not decode";
    }
    for (auto& page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
      NoCallbacks callbacks;
      page.parseContents(&callbacks);
    }
    // This comes last because qpdf reads lazily: warnings about objects and page contents are
    // added while the loops above touch them. The first one is enough to explain a failure.
    if (pdf->anyWarnings()) return "warnings: " + std::string(pdf->getWarnings().front().what());
  } catch (std::exception& e) {
    return e.what();
  }
  return "";
}

int pageCount(const std::string& path, const std::string& password = "") {
  return static_cast<int>(load(path, password)->getAllPages().size());
}

// Opens input, lets configure set options, saves to output; returns the error ("" on success).
std::string optimize(const std::string& input, const std::string& output,
                     const std::function<void(PdfOptimizeObject*)>& configure = {},
                     const std::string& password = "") {
  // Each call uses its own object, so runs share no settings and can go on in parallel. The "open:
  // " and "save: " prefixes tell callers which step failed. configure runs after opening because
  // some callers read entries of the document in it; results of the setters are not checked unless
  // configure does so.
  Object o;
  if (!PdfOptimizeOpenA(o, input.c_str(), password.c_str())) return "open: " + o.error();
  if (configure) configure(o);
  if (!PdfOptimizeSaveAsA(o, output.c_str(), password.c_str(), "", -2)) return "save: " + o.error();
  return "";
}

// Returns the decoded content of one page, with a /Contents array joined into one text. pageIndex
// counts from 0, and at() throws when there is no such page. Pl_String has no next pipeline and
// just appends to out.
std::string contentOf(QPDF& pdf, int pageIndex) {
  auto page = QPDFPageDocumentHelper(pdf).getAllPages().at(pageIndex);
  std::string out;
  Pl_String sink("content", nullptr, out);
  page.pipeContents(&sink);
  return out;
}

// Returns the decoded XMP packet from the catalog, or "" when there is none. The copy takes the
// buffer's size instead of stopping at a zero byte, because the PDF/A case below has one inside
// its packet.
std::string metadataOf(QPDF& pdf) {
  auto m = pdf.getRoot().getKey("/Metadata");
  if (!m.isStream()) return "";
  auto b = m.getStreamData();
  return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

// Makes a real RGB JPEG from a fixed byte pattern: 0, 7, 14 and so on up to 252, then 3 again as
// the value wraps at 256. The same size gives the same bytes on each call, which the list and
// extraction tests need when they call this again to get the expected data.
std::string dctData(int width, int height) {
  std::string raw(static_cast<size_t>(width) * height * 3, '\0');
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<char>((i * 7) & 0xff);
  std::string out;
  Pl_String sink("jpeg", nullptr, out);
  Pl_DCT dct("dct", &sink, width, height, 3, JCS_RGB);
  dct.write(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  // Pl_DCT gathers the samples and compresses them when finished; without this call out would stay
  // empty.
  dct.finish();
  return out;
}

// The author, title and producer values all start with "Old", so one search shows whether a stale
// value survived. Title and creator are elements while the producer is an attribute, so both ways
// of writing a property are covered.
const char* const kXmp =
    "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
    "   <dc:creator><rdf:Seq><rdf:li>Old Author</rdf:li></rdf:Seq></dc:creator>\n"
    "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Old Title</rdf:li></rdf:Alt></dc:title>\n"
    "  </rdf:Description>\n"
    "  <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
    "pdf:Producer=\"Old Producer\"/>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>";

// A page with text, one image, and everything the strip mask can remove.
void buildRichDocument(PdfBuilder& b) {
  // The image carries /Alternates for strip bit 64. Whatever is added to or taken from this
  // document has to match kStripCases, whose test first checks that each part is present.
  auto image = b.image(64, 64, 3, "/Alternates [<< /Image " + B::ref(b.image(8, 8)) + " >>]");
  // A packet on the image as well as on the catalog makes the metadata bit reach beyond the
  // document level.
  image.getDict().replaceKey("/Metadata", b.stream("<< /Type /Metadata /Subtype /XML >>", kXmp));
  auto font = b.object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // Both appearance boxes have the size of their annotation's /Rect, 100 by 20 here and 50 by 50
  // for the stamp, so flattening needs to move them but not scale them.
  auto widgetAp = b.form(
      "0 0 1 rg 0 0 100 20 re f BT /Helv 12 Tf 2 5 Td (Field) Tj ET",
      "/Resources << /Font << /Helv " + B::ref(b.pdf().makeIndirectObject(font)) + " >> >>", "[0 0 100 20]");
  auto stampAp = b.form("1 0 0 rg 0 0 50 50 re f", "", "[0 0 50 50]");
  auto page = b.addPage("BT /F1 24 Tf 72 700 Td (Hello text) Tj ET q 100 0 0 100 72 72 cm /Im Do Q",
                        "<< /Font << /F1 " + B::ref(b.pdf().makeIndirectObject(font)) +
                            " >> /XObject << /Im " + B::ref(image) + " >> >>");
  // Field and widget are one dictionary. It must be an indirect object because both the page's
  // /Annots and the form's /Fields refer to it; direct copies would be two unrelated fields.
  auto field = b.pdf().makeIndirectObject(
      b.object("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Field) /Rect [300 300 400 320] "
               "/AP << /N " +
               B::ref(widgetAp) + " >> /P " + B::ref(page) + " >>"));
  // Made before the stamp, which refers to it through /Popup. It has no appearance of its own, so
  // flattening has nothing to draw for it.
  auto popup =
      b.pdf().makeIndirectObject(b.object("<< /Type /Annot /Subtype /Popup /Rect [400 400 500 500] >>"));
  auto note = b.pdf().makeIndirectObject(
      b.object("<< /Type /Annot /Subtype /Stamp /Rect [100 500 150 550] /AP << /N " + B::ref(stampAp) +
               " >> /Popup " + B::ref(popup) + " >>"));
  auto link =
      b.pdf().makeIndirectObject(b.object("<< /Type /Annot /Subtype /Link /Rect [72 690 200 720] /A << /S "
                                          "/URI /URI (https://example.org) >> >>"));
  // Four annotations serve three strip bits: the widget for 128, the link for 256, and the stamp
  // with its popup for 512.
  page.replaceKey("/Annots", QPDFObjectHandle::newArray({field, note, popup, link}));
  // An empty array is enough here and for /Threads, since the strip checks ask whether the key
  // exists and not what it holds.
  page.replaceKey("/B", b.object("[]"));
  page.replaceKey("/PieceInfo", b.object("<< /App << /Private 1 >> >>"));
  page.replaceKey("/StructParents", QPDFObjectHandle::newInteger(0));
  page.replaceKey("/Thumb", b.image(8, 8));
  page.replaceKey("/ID", QPDFObjectHandle::newString("webcapture"));
  page.replaceKey("/PZ", QPDFObjectHandle::newReal(1.0));
  auto root = b.pdf().getRoot();
  root.replaceKey("/AcroForm", b.object("<< /Fields [" + B::ref(field) + "] /DA (/Helv 0 Tf 0 g) >>"));
  root.replaceKey("/Threads", b.object("[]"));
  root.replaceKey("/Metadata", b.stream("<< /Type /Metadata /Subtype /XML >>", kXmp));
  root.replaceKey("/PieceInfo", b.object("<< /App << /Private 2 >> >>"));
  root.replaceKey("/StructTreeRoot", b.object("<< /Type /StructTreeRoot >>"));
  root.replaceKey("/MarkInfo", b.object("<< /Marked true >>"));
  root.replaceKey("/SpiderInfo", b.object("<< /V 1.0 >>"));
  root.replaceKey("/OutputIntents",
                  b.object("[<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (x) >>]"));
}

// ---- The C header from C ---------------------------------------------------------------------

TEST(CInterface, DrivenFromC) {
  TempDir dir;
  PdfBuilder b;
  buildRichDocument(b);
  b.save(dir.file("in.pdf"));
  // A failing check writes its condition here, cut to the buffer's size, and returns its line
  // number, so the message below shows what went wrong on the C side.
  char failure[256] = "";
  int line =
      pdfoptRunCApiChecks(dir.file("in.pdf").c_str(), dir.file("out.pdf").c_str(), failure, sizeof failure);
  EXPECT_EQ(line, 0) << failure;
  // The C checks reopen their output through the library itself; this reads the same file once
  // more with qpdf.
  EXPECT_EQ(checkPdf(dir.file("out.pdf")), "");
}

// ---- Opening ---------------------------------------------------------------------------------

// A one-page document that needs the open password "openpassword".
std::string writeEncrypted(const TempDir& dir,
                           WriteOptions::Encryption encryption = WriteOptions::Encryption::Aes256) {
  PdfBuilder b;
  b.addPage("BT /F1 12 Tf 72 72 Td (secret) Tj ET",
            "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
  // The blank second page lets the encryption test compare a page count other than one.
  b.addPage("");
  WriteOptions options;
  options.encryption = encryption;
  // User and owner passwords differ, so opening with the first one exercises user access and not
  // the owner's.
  options.userPassword = "openpassword";
  options.ownerPassword = "ownerpassword";
  const std::string path = dir.file("encrypted.pdf");
  b.save(path, options);
  return path;
}

TEST(Open, FailuresGiveAMessageWithoutThePassword) {
  TempDir dir;
  writeFile(dir.file("text.pdf"), "This is not a PDF at all.\n");
  writeFile(dir.file("empty.pdf"), "");
  const std::string encrypted = writeEncrypted(dir);
  // The cases cover a missing file, text that is not PDF, an empty file, a directory, and an
  // encrypted file opened without a password and with a wrong one.
  struct Case {
    std::string path, password;
  } cases[] = {
      {dir.file("missing.pdf"), ""},
      {dir.file("text.pdf"), ""},
      {dir.file("empty.pdf"), "secret-word"},
      {dir.path(), ""},
      {encrypted, ""},
      {encrypted, "wrong-password-42"},
  };
  for (auto& c : cases) {
    Object o;
    EXPECT_EQ(PdfOptimizeOpenA(o, c.path.c_str(), c.password.c_str()), 0) << c.path;
    std::string message = o.error();
    EXPECT_FALSE(message.empty()) << c.path;
    // Searching for an empty string succeeds at position 0, so the cases without a password would
    // fail this check and are left out.
    if (!c.password.empty()) {
      EXPECT_EQ(message.find(c.password), std::string::npos) << message;
    }
    // The object stays usable: a good file opens after a failure.
    PdfBuilder b;
    b.addPage("");
    b.save(dir.file("good.pdf"));
    // Uses the same object that just failed, not a new one, so state left over from the failed
    // open would show up here.
    EXPECT_NE(PdfOptimizeOpenA(o, dir.file("good.pdf").c_str(), ""), 0);
  }
}

TEST(Open, DamagedFilesAreRepaired) {
  TempDir dir;
  PdfBuilder b;
  buildRichDocument(b);
  b.addPage("BT /F1 12 Tf 72 72 Td (Second) Tj ET");
  b.save(dir.file("good.pdf"));
  std::string good = readFile(dir.file("good.pdf"));
  // The newline keeps this from matching the end of "startxref". The damage below is done on the
  // raw text, so the file must have a classic cross-reference table; the assertion stops the test
  // if it has none.
  size_t xref = good.rfind("\nxref");
  ASSERT_NE(xref, std::string::npos);
  // The first case points startxref at a wrong position. The second cuts the table out, so the old
  // position now lands on the trailer. The third replaces the nine-byte header line and adds a
  // 35-byte comment line after it, which leaves the recorded offsets 35 too small.
  struct Case {
    const char* name;
    std::string data;
  } cases[] = {
      {"wrong startxref", std::regex_replace(good, std::regex("startxref\\s+\\d+"), "startxref\n999")},
      {"no xref table", good.substr(0, xref) + "\n" + good.substr(good.rfind("trailer"))},
      {"shifted offsets", "%PDF-1.4\n%junk inserted before every object\n" + good.substr(9)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir.file("damaged.pdf"), c.data);
    ASSERT_EQ(optimize(dir.file("damaged.pdf"), dir.file("out.pdf")), "");
    EXPECT_EQ(checkPdf(dir.file("out.pdf")), "");
    // One page comes from the rich document and one was added above, so a repair that loses a page
    // is noticed.
    EXPECT_EQ(pageCount(dir.file("out.pdf")), 2);
  }
}

// ---- Saving ----------------------------------------------------------------------------------

TEST(Save, KeepsTheInputsEncryption) {
  for (auto encryption :
       {WriteOptions::Encryption::Aes256, WriteOptions::Encryption::Aes128, WriteOptions::Encryption::Rc4}) {
    SCOPED_TRACE(static_cast<int>(encryption));
    TempDir dir;
    const std::string input = writeEncrypted(dir, encryption);
    ASSERT_EQ(optimize(input, dir.file("out.pdf"), {}, "openpassword"), "");
    auto before = load(input, "openpassword");
    auto after = load(dir.file("out.pdf"), "openpassword");
    // isEncrypted fills in the security handler's revision and the permission bits. Comparing both
    // shows that neither the kind of encryption nor the rights changed while saving.
    int rBefore = 0, pBefore = 0, rAfter = 0, pAfter = 0;
    ASSERT_TRUE(before->isEncrypted(rBefore, pBefore));
    ASSERT_TRUE(after->isEncrypted(rAfter, pAfter));
    EXPECT_EQ(rAfter, rBefore);
    EXPECT_EQ(pAfter, pBefore);
    EXPECT_EQ(checkPdf(dir.file("out.pdf"), "openpassword"), "");
    EXPECT_EQ(after->getAllPages().size(), before->getAllPages().size());
    // Opening without a password has to fail; otherwise the output could report encryption and
    // still be readable by anyone.
    Object o;
    EXPECT_EQ(PdfOptimizeOpenA(o, dir.file("out.pdf").c_str(), ""), 0);
  }
}

TEST(Save, UnencryptedStaysUnencrypted) {
  TempDir dir;
  PdfBuilder b;
  b.addPage("BT /F1 12 Tf 72 72 Td (x) Tj ET");
  b.save(dir.file("in.pdf"));
  ASSERT_EQ(optimize(dir.file("in.pdf"), dir.file("out.pdf"), {}, ""), "");
  EXPECT_FALSE(load(dir.file("out.pdf"))->isEncrypted());
}

TEST(Save, WritesThroughATemporaryFileAndLeavesNothingOnFailure) {
  TempDir dir;
  PdfBuilder b;
  b.addPage("");
  b.save(dir.file("in.pdf"));
  // The output exists already, so a successful save has to replace it and not merely create it.
  writeFile(dir.file("out.pdf"), "old content");
  ASSERT_EQ(optimize(dir.file("in.pdf"), dir.file("out.pdf")), "");
  EXPECT_EQ(checkPdf(dir.file("out.pdf")), "");
  size_t entries = 0;
  // Each regular file adds 1. The input and the output make the expected 2, and a temporary file
  // left in the folder would make it 3.
  for (auto& e : fs::directory_iterator(dir.path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 2u);  // no temporary file left beside the output

  // The target folder does not exist. Saving must fail, as the "save:" prefix from optimize shows,
  // and must not create the folder on the way.
  std::string error = optimize(dir.file("in.pdf"), dir.file("no-such-folder/out.pdf"));
  EXPECT_NE(error.find("save:"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.file("no-such-folder")));
}

TEST(Save, SavingOverTheOpenInputWorks) {
  TempDir dir;
  PdfBuilder b;
  buildRichDocument(b);
  b.save(dir.file("doc.pdf"));
  // Input and output are the same path, and optimize does not close the document before saving, so
  // the file is replaced while the object still has it open.
  ASSERT_EQ(optimize(dir.file("doc.pdf"), dir.file("doc.pdf")), "");
  EXPECT_EQ(checkPdf(dir.file("doc.pdf")), "");
}

TEST(Save, ModificationDateIsTheTimeOfSavingUnlessSet) {
  TempDir dir;
  PdfBuilder b;
  b.addPage("");
  // The old date serves both halves of the test: it must give way to the time of saving when left
  // alone, and survive when set explicitly.
  b.pdf().getTrailer().replaceKey("/Info",
                                  b.pdf().makeIndirectObject(b.object("<< /ModDate (D:19990101000000Z) >>")));
  b.save(dir.file("in.pdf"));

  ASSERT_EQ(optimize(dir.file("in.pdf"), dir.file("now.pdf")), "");
  std::string now = load(dir.file("now.pdf"))->getTrailer().getKey("/Info").getKey("/ModDate").getUTF8Value();
  EXPECT_EQ(now.substr(0, 2), "D:");
  // Characters 2 to 5 of "D:YYYYMMDD" are the year. Four-digit years sort as text, so any year
  // from 2021 on passes and 1999 does not.
  EXPECT_GT(now.substr(2, 4), "2020");

  ASSERT_EQ(optimize(dir.file("in.pdf"), dir.file("kept.pdf"),
                     [](PdfOptimizeObject* o) {
                       // Writing back the value just read counts as setting it, even though
                       // nothing changes, and that keeps the old date. The returned pointer goes
                       // straight into the setter, without a copy in between.
                       PdfOptimizeSetInfoEntryA(o, "ModDate", PdfOptimizeGetInfoEntryA(o, "ModDate"));
                     }),
            "");
  EXPECT_EQ(load(dir.file("kept.pdf"))->getTrailer().getKey("/Info").getKey("/ModDate").getUTF8Value(),
            "D:19990101000000Z");
}

TEST(Save, EmptyModificationDateKeepsADocumentWithoutOne) {
  TempDir dir;
  PdfBuilder b;
  b.addPage("");
  b.save(dir.file("in.pdf"));
  ASSERT_EQ(optimize(dir.file("in.pdf"), dir.file("out.pdf"),
                     [](PdfOptimizeObject* o) {
                       // The document has no date, so the getter returns "" and that is what gets
                       // set. Compared with the test above, this shows that an empty value
                       // suppresses the time of saving too.
                       PdfOptimizeSetInfoEntryA(o, "ModDate", PdfOptimizeGetInfoEntryA(o, "ModDate"));
                     }),
            "");
  auto info = load(dir.file("out.pdf"))->getTrailer().getKey("/Info");
  // Both outcomes are fine: no /Info dictionary at all, or one without the date.
  EXPECT_FALSE(info.isDictionary() && info.hasKey("/ModDate"));
}

TEST(Save, ObjectStreamsExceptForPdfA1) {
  TempDir dir;
  // Some writers put a zero byte into the packet's begin attribute; the packet is still read.
  const std::string pdfa = std::string("<?xpacket begin=\"") + '\0' +
                           "\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                           "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
                           "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"
                           "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  // PDF/A-1 builds on PDF 1.4, which has no object streams. All four combinations run, so the
  // output is shown to depend on the claim in the XMP and not on how the input was stored.
  for (bool claimsPdfA : {false, true})
    for (bool inputHasObjectStreams : {false, true}) {
      SCOPED_TRACE(std::string(claimsPdfA ? "PDF/A-1" : "plain") +
                   (inputHasObjectStreams ? ", object streams" : ""));
      PdfBuilder b;
      for (int i = 0; i < 5; ++i) b.addPage("BT /F1 12 Tf 72 72 Td (page) Tj ET");
      if (claimsPdfA)
        b.pdf().getRoot().replaceKey("/Metadata", b.stream("<< /Type /Metadata /Subtype /XML >>", pdfa));
      if (inputHasObjectStreams) {
        std::string path = dir.file("in.pdf");  // the writer keeps the name while it writes
        QPDFWriter writer(b.pdf(), path.c_str());
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.write();
      } else {
        b.save(dir.file("in.pdf"));
      }
      // Setting a title makes the XMP change, so the check below sees a packet that was really
      // read and updated.
      ASSERT_EQ(optimize(dir.file("in.pdf"), dir.file("out.pdf"),
                         [](PdfOptimizeObject* o) { PdfOptimizeSetInfoEntryA(o, "Title", "T"); }),
                "");
      std::string out = readFile(dir.file("out.pdf"));
      // The dictionary of an object stream is stored as plain text even when its data is
      // compressed, so searching the raw file is enough to find one.
      EXPECT_EQ(out.find("/ObjStm") != std::string::npos, !claimsPdfA);
      if (claimsPdfA) {
        std::string xmp = metadataOf(*load(dir.file("out.pdf")));
        EXPECT_NE(xmp.find(">T</rdf:li>"), std::string::npos) << xmp;
        // The text up to and including the opening quote of begin is 17 characters long, so index
        // 17 is the zero byte. It has to survive the rewriting of the packet.
        EXPECT_EQ(xmp[17], '\0');
      }
    }
}

// A file whose objects sit tightly in one object stream, as some writers make them: 300 small
// dictionaries, written without spaces.
std::string tightlyPackedPdf() {
  // Object numbers are fixed by this layout: 1 to 3 are catalog, page tree and page, 4 is the page
  // content, 5 to 304 are the notes, 305 is the object stream and 306 the cross-reference stream.
  const int count = 300, first = 5;
  std::vector<std::pair<int, std::string>> packedObjects;
  std::string refs;
  // The catalog lists all the notes, which keeps them reachable; a writer that drops unused
  // objects would otherwise leave them out.
  for (int i = 0; i < count; ++i) refs += std::to_string(first + i) + " 0 R ";
  packedObjects.push_back({1, "<</Type/Catalog/Pages 2 0 R/Notes[" + refs + "]>>"});
  packedObjects.push_back({2, "<</Type/Pages/Kids[3 0 R]/Count 1>>"});
  packedObjects.push_back({3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R>>"});
  for (int i = 0; i < count; ++i)
    packedObjects.push_back({first + i, "<</Type/Annot/Subtype/Text/Rect[0 0 1 1]/Contents(note " +
                                            std::to_string(i) + ")/F 4>>"});
  // An object stream starts with pairs of object number and offset, and the offsets count from the
  // start of the body. The first pair is "1 0 ", and the second offset is the length of the first
  // text plus 1 for its newline. /First below is the header's length, where the body begins.
  std::string header, body;
  for (auto& [number, text] : packedObjects) {
    header += std::to_string(number) + " " + std::to_string(body.size()) + " ";
    body += text + "\n";
  }
  auto deflate = [](const std::string& data) {
    std::string out(compressBound(static_cast<uLong>(data.size())), '\0');
    // Goes in as the room available and comes back as the number of bytes written, which the
    // resize then uses.
    uLongf size = out.size();
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
  };
  std::string packed = deflate(header + body);

  int objectStream = first + count, xref = objectStream + 1;
  std::string pdf = "%PDF-1.5\n";
  std::vector<size_t> offsets(xref + 1, 0);
  auto add = [&](int number, const std::string& text) {
    // The offset has to be taken before appending, since it must point at the first digit of the
    // object number.
    offsets[number] = pdf.size();
    pdf += std::to_string(number) + " 0 obj\n" + text + "\nendobj\n";
  };
  // The content stays outside the object stream because streams cannot be stored in one. "0 0 10
  // 10 re" is 12 bytes, matching /Length.
  add(4, "<</Length 12>>stream\n0 0 10 10 re\nendstream");
  add(objectStream, "<</Type/ObjStm/N " + std::to_string(packedObjects.size()) + "/First " +
                        std::to_string(header.size()) + "/Filter/FlateDecode/Length " +
                        std::to_string(packed.size()) + ">>stream\n" + packed + "\nendstream");
  // Taken now because the table has to contain its own position. Nothing may be appended to pdf
  // between here and the line that writes the cross-reference stream.
  offsets[xref] = pdf.size();
  std::string entries;
  // Writes one 7-byte row, high bytes first, in the widths that /W[1 4 2] declares. Object 5 is
  // the fourth packed object, so it becomes type 2, stream 305, index 3: 02 00 00 01 31 00 03.
  auto entry = [&](int type, size_t field2, int field3) {
    entries += static_cast<char>(type);
    for (int shift = 24; shift >= 0; shift -= 8) entries += static_cast<char>((field2 >> shift) & 0xff);
    entries += static_cast<char>((field3 >> 8) & 0xff);
    entries += static_cast<char>(field3 & 0xff);
  };
  // -1 marks objects that are not packed. Those are 4, 305 and 306, which get rows of type 1 with
  // their file offset.
  std::vector<int> indexInStream(xref + 1, -1);
  for (size_t i = 0; i < packedObjects.size(); ++i)
    indexInStream[packedObjects[i].first] = static_cast<int>(i);
  // Object 0 heads the list of free objects and has generation 65535 by convention.
  entry(0, 0, 0xffff);
  for (int n = 1; n <= xref; ++n) {
    if (indexInStream[n] >= 0)
      entry(2, static_cast<size_t>(objectStream), indexInStream[n]);
    else
      entry(1, offsets[n], 0);
  }
  // Compressed after the last row is added and before the dictionary is written, so that /Length
  // counts the stored bytes.
  entries = deflate(entries);
  pdf += std::to_string(xref) + " 0 obj\n<</Type/XRef/Size " + std::to_string(xref + 1) +
         "/W[1 4 2]/Root 1 0 R/Filter/FlateDecode/Length " + std::to_string(entries.size()) + ">>stream\n" +
         entries + "\nendstream\nendobj\nstartxref\n" + std::to_string(offsets[xref]) + "\n%%EOF\n";
  return pdf;
}

TEST(Save, TheInputsObjectStreamsAreKeptWhereTheyGiveTheSmallerFile) {
  TempDir dir;
  writeFile(dir.file("in.pdf"), tightlyPackedPdf());
  // The input is put together by hand, so it is checked first; a mistake in it would otherwise
  // look like a fault of the library.
  ASSERT_EQ(checkPdf(dir.file("in.pdf")), "");
  // Objects qpdf packs anew come out larger than this file.
  {
    auto pdf = load(dir.file("in.pdf"));
    std::string path = dir.file("generated.pdf");  // the writer keeps the name while it writes
    QPDFWriter writer(*pdf, path.c_str());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
  }
  // The test rests on this condition. If generated object streams were smaller than the input's,
  // keeping the input's would prove nothing, so the test stops here.
  ASSERT_GT(fileSize(dir.file("generated.pdf")), fileSize(dir.file("in.pdf")));

  ASSERT_EQ(optimize(dir.file("in.pdf"), dir.file("out.pdf")), "");
  EXPECT_EQ(checkPdf(dir.file("out.pdf")), "");
  EXPECT_LE(fileSize(dir.file("out.pdf")), fileSize(dir.file("in.pdf")));
  auto out = load(dir.file("out.pdf"));
  EXPECT_EQ(out->getRoot().getKey("/Notes").getArrayNItems(), 300);
  size_t packed = 0;
  // Type 2 entries are objects held inside object streams. The 300 notes alone must reach the
  // bound below, so writing them out one by one would fail.
  for (auto& [og, entry] : out->getXRefTable()) packed += entry.getType() == 2;
  EXPECT_GE(packed, 300u);
}

TEST(Save, SeveralObjectsWorkInParallel) {
  TempDir dir;
  PdfBuilder b;
  buildRichDocument(b);
  b.save(dir.file("in.pdf"));
  std::vector<std::thread> threads;
  // Sized before the threads start, so each one writes to its own element and the vector never
  // reallocates under them.
  std::vector<std::string> errors(6);
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&, i] {
      // The threads share the input file but have separate objects and outputs. i is captured by
      // value because the loop goes on changing it. The mask 2047 is the sum of all bits from 1 to
      // 1024, so each run strips everything.
      errors[i] = optimize(dir.file("in.pdf"), dir.file("out" + std::to_string(i) + ".pdf"),
                           [](PdfOptimizeObject* o) { PdfOptimizeSetStrip(o, 2047); });
    });
  // All threads must have ended before the errors are read and before the variables they refer to
  // go away.
  for (auto& t : threads) t.join();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(errors[i], "");
    EXPECT_EQ(checkPdf(dir.file("out" + std::to_string(i) + ".pdf")), "");
  }
}

// ---- Strip mask ------------------------------------------------------------------------------

struct StripCase {
  // One bit of the strip mask. The table below uses each power of two from 1 to 1024 once.
  uint32_t bit;
  // True when what the bit removes is still in the document.
  std::function<bool(QPDF&)> present;
};

// Looks at the first page, which is the only one in the rich document.
bool pageHas(QPDF& pdf, const char* key) {
  QPDFObjectHandle page = pdf.getAllPages().at(0);
  return page.hasKey(key);
}

bool hasAnnot(QPDF& pdf, const char* subtype) {
  QPDFObjectHandle page = pdf.getAllPages().at(0);
  auto annots = page.getKey("/Annots");
  // Stripping may remove the whole array, which counts as having no such annotation.
  if (!annots.isArray()) return false;
  for (auto& a : annots.getArrayAsVector())
    if (a.getKey("/Subtype").isNameAndEquals(subtype)) return true;
  return false;
}

// Where a part sits in several places, the conditions are joined with "or". After its bit is set,
// all those places must therefore be clear, while for the other bits one remaining place is enough
// to count as present.
const StripCase kStripCases[] = {
    {1, [](QPDF& p) { return p.getRoot().hasKey("/Threads") || pageHas(p, "/B"); }},
    {2,
     [](QPDF& p) {
       bool any = p.getRoot().hasKey("/Metadata");
       // Goes through all objects because the image has a packet of its own; looking at the
       // catalog alone would miss it.
       for (auto& o : p.getAllObjects())
         if (o.isStream() && o.getDict().hasKey("/Metadata")) any = true;
       return any;
     }},
    {4, [](QPDF& p) { return p.getRoot().hasKey("/PieceInfo") || pageHas(p, "/PieceInfo"); }},
    {8,
     [](QPDF& p) {
       return p.getRoot().hasKey("/StructTreeRoot") || p.getRoot().hasKey("/MarkInfo") ||
              pageHas(p, "/StructParents");
     }},
    {16, [](QPDF& p) { return pageHas(p, "/Thumb"); }},
    {32, [](QPDF& p) { return p.getRoot().hasKey("/SpiderInfo") || pageHas(p, "/ID") || pageHas(p, "/PZ"); }},
    {64,
     [](QPDF& p) {
       for (auto& o : p.getAllObjects())
         if (o.isStream() && o.getDict().hasKey("/Alternates")) return true;
       return false;
     }},
    {128, [](QPDF& p) { return p.getRoot().hasKey("/AcroForm") || hasAnnot(p, "/Widget"); }},
    {256, [](QPDF& p) { return hasAnnot(p, "/Link"); }},
    {512, [](QPDF& p) { return hasAnnot(p, "/Stamp") || hasAnnot(p, "/Popup"); }},
    {1024, [](QPDF& p) { return p.getRoot().hasKey("/OutputIntents"); }},
};

TEST(Strip, EachBitRemovesItsPartAndOnlyThat) {
  TempDir dir;
  PdfBuilder b;
  buildRichDocument(b);
  b.save(dir.file("in.pdf"));
  auto input = load(dir.file("in.pdf"));
  // Without this, a part that the document never had would pass as removed.
  for (auto& c : kStripCases) ASSERT_TRUE(c.present(*input)) << "fixture lacks bit " << c.bit;

  for (auto& c : kStripCases) {
    SCOPED_TRACE("bit " + std::to_string(c.bit));
    ASSERT_EQ(optimize(dir.file("in.pdf"), dir.file("out.pdf"),
                       [&](PdfOptimizeObject* o) { PdfOptimizeSetStrip(o, c.bit); }),
              "");
    EXPECT_EQ(checkPdf(dir.file("out.pdf")), "");
    auto out = load(dir.file("out.pdf"));
    EXPECT_FALSE(c.present(*out));
    // The other ten parts must still be there, which catches a bit that removes more than its
    // share.
    for (auto& other : kStripCases)
      if (other.bit != c.bit) {
        EXPECT_TRUE(other.present(*out)) << "bit " << other.bit << " lost";
      }
    // Text stays text whatever is stripped.
    EXPECT_NE(contentOf(*out, 0).find("(Hello text) Tj"), std::string::npos);
  }
}

TEST(Strip, FlatteningDrawsTheAppearancesIntoThePage) {
  TempDir dir;
  PdfBuilder b;
  buildRichDocument(b);
  b.save(dir.file("in.pdf"));
  // 128 and 512 together take the widget, the stamp and the popup off the page. Their visible
  // content has to reappear as page content.
  ASSERT_EQ(optimize(dir.file("in.pdf"), dir.file("out.pdf"),
                     [](PdfOptimizeObject* o) { PdfOptimizeSetStrip(o, 128 | 512); }),
            "");
  auto out = load(dir.file("out.pdf"));
  std::string content = contentOf(*out, 0);
  // Two appearances (the field and the stamp) are now drawn by the page itself.
  size_t draws = 0;
  // The search resumes one character after each hit, so it counts the names of the form XObjects
  // that flattening adds. The popup has no appearance, which is why two are expected and not
  // three.
  for (size_t at = content.find("/Fxo"); at != std::string::npos; at = content.find("/Fxo", at + 1)) ++draws;
  EXPECT_EQ(draws, 2u);
  // The link's bit is not set, so flattening the others must leave it in place.
  EXPECT_TRUE(hasAnnot(*out, "/Link"));
}

// ---- Removing images -------------------------------------------------------------------------

TEST(RemoveImages, DrawingsAndImagesGoTextStays) {
  TempDir dir;
  PdfBuilder b;
  auto image = b.image(50, 50);
  // The form draws the same image again and also fills a rectangle. The image has to go from
  // inside it, while the form itself still has something to paint and stays.
  auto form = b.form("q 10 0 0 10 0 0 cm /Im Do Q 0 0 5 5 re f",
                     "/Resources << /XObject << /Im " + B::ref(image) + " >> >>");
  // Images come in three ways here: drawn by the page, drawn inside the form, and inline between
  // BI and EI. The text and the form's drawing must survive next to them.
  b.addPage(
      "BT /F1 12 Tf 72 72 Td (Kept) Tj ET q 50 0 0 50 0 0 cm /Im Do Q /Fm Do "
      "BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02\x03\x04 EI Q",
      "<< /XObject << /Im " + B::ref(image) + " /Fm " + B::ref(form) + " >> >>");
  b.save(dir.file("in.pdf"));
  ASSERT_EQ(optimize(dir.file("in.pdf"), dir.file("out.pdf"),
                     [](PdfOptimizeObject* o) { PdfOptimizeSetRemoveImages(o, 1); }),
            "");
  EXPECT_EQ(checkPdf(dir.file("out.pdf")), "");
  auto out = load(dir.file("out.pdf"));
  std::string content = contentOf(*out, 0);
  EXPECT_NE(content.find("(Kept) Tj"), std::string::npos);
  EXPECT_NE(content.find("/Fm Do"), std::string::npos);
  EXPECT_EQ(content.find("/Im Do"), std::string::npos);
  EXPECT_EQ(content.find("BI"), std::string::npos);
  // Checks the file's objects and not just the page content, so an image still kept by the form's
  // resources or left behind unused is found.
  for (auto& o : out->getAllObjects())
    EXPECT_FALSE(o.isStream() && o.getDict().getKey("/Subtype").isNameAndEquals("/Image"));
}

// ---- Information entries and XMP ---------------------------------------------------------------

TEST(Info, EntriesAndXmpStayInStep) {
  TempDir dir;
  PdfBuilder b;
  b.addPage("");
  b.pdf().getRoot().replaceKey("/Metadata", b.stream("<< /Type /Metadata /Subtype /XML >>", kXmp));
  // The entries match the XMP packet at the start, so a difference in the output comes from the
  // save.
  b.pdf().getTrailer().replaceKey(
      "/Info", b.pdf().makeIndirectObject(b.object("<< /Author (Old Author) /Title (Old Title) >>")));
  b.save(dir.file("in.pdf"));
  ASSERT_EQ(optimize(dir.file("in.pdf"), dir.file("out.pdf"),
                     [](PdfOptimizeObject* o) {
                       EXPECT_STREQ(PdfOptimizeGetInfoEntryA(o, "Author"), "Old Author");
                       PdfOptimizeSetInfoEntryA(o, "Author", "");
                       // The title has a non-ASCII letter and characters that XML must escape. The
                       // literal is split because b and e are hex digits and would otherwise be
                       // read as part of the \x9c escape.
                       PdfOptimizeSetInfoEntryA(o, "Title",
                                                "\xc3\x9c"
                                                "ber & <mehr>");
                       PdfOptimizeSetInfoEntryA(o, "Producer", "PDF Vindorax 4");
                       PdfOptimizeSetInfoEntryA(o, "Keywords", "a, b");
                     }),
            "");
  auto out = load(dir.file("out.pdf"));
  auto info = out->getTrailer().getKey("/Info");
  // An entry set to "" stays in the dictionary as an empty string, while its XMP counterpart
  // disappears altogether.
  EXPECT_TRUE(info.getKey("/Author").isString());
  EXPECT_EQ(info.getKey("/Author").getUTF8Value(), "");
  EXPECT_EQ(info.getKey("/Title").getUTF8Value(),
            "\xc3\x9c"
            "ber & <mehr>");
  std::string xmp = metadataOf(*out);
  EXPECT_EQ(xmp.find("dc:creator"), std::string::npos);
  // Also covers the producer, which the input wrote as an attribute: the old attribute must go
  // when the new value appears as an element further down.
  EXPECT_EQ(xmp.find("Old"), std::string::npos);
  EXPECT_NE(xmp.find("\xc3\x9c"
                     "ber &amp; &lt;mehr&gt;</rdf:li>"),
            std::string::npos);
  EXPECT_NE(xmp.find("<pdf:Producer>PDF Vindorax 4</pdf:Producer>"), std::string::npos);
  EXPECT_NE(xmp.find("<pdf:Keywords>a, b</pdf:Keywords>"), std::string::npos);
  // No modification date was set, so the time of saving must show up in the XMP as well; 20 is the
  // start of the year.
  EXPECT_NE(xmp.find("<xmp:ModifyDate>20"), std::string::npos);
  EXPECT_NE(xmp.find("<?xpacket end=\"w\"?>"), std::string::npos);
  // The packet is compressed like any other stream: the document claims no PDF/A part.
  EXPECT_TRUE(out->getRoot().getKey("/Metadata").getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
}

TEST(Info, TextOutsidePdfDocEncodingRoundTrips) {
  TempDir dir;
  PdfBuilder b;
  b.addPage("");
  b.save(dir.file("in.pdf"));
  // The emoji lies outside the 16-bit range and needs a surrogate pair in UTF-16, so the test goes
  // beyond characters that fit one unit.
  const std::string title = "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\x84";  // CJK and an emoji
  ASSERT_EQ(optimize(dir.file("in.pdf"), dir.file("out.pdf"),
                     [&](PdfOptimizeObject* o) { PdfOptimizeSetInfoEntryA(o, "Title", title.c_str()); }),
            "");
  Object o;
  ASSERT_NE(PdfOptimizeOpenA(o, dir.file("out.pdf").c_str(), ""), 0);
  EXPECT_EQ(PdfOptimizeGetInfoEntryA(o, "Title"), title);
  EXPECT_STREQ(PdfOptimizeGetInfoEntryA(o, "Subject"), "");
  // Reads the string's raw bytes, since the getter used above would hide how the text is stored.
  auto raw = load(dir.file("out.pdf"))->getTrailer().getKey("/Info").getKey("/Title").getStringValue();
  EXPECT_EQ(raw.substr(0, 2), "\xfe\xff");  // UTF-16BE with its byte order mark
}

// ---- Image list and extraction ---------------------------------------------------------------

TEST(ImageList, FormatAndResolution) {
  TempDir dir;
  PdfBuilder b;
  auto mask = b.image(300, 300);
  // The mask is never drawn by name. It is listed because the photo refers to it, and it takes its
  // page and printed size from the photo.
  auto photo = b.image(600, 600, 3, "/SMask " + B::ref(mask));
  auto jpeg = b.stream(
      "<< /Type /XObject /Subtype /Image /Width 32 /Height 16 /BitsPerComponent 8 "
      "/ColorSpace /DeviceRGB /Filter [/DCTDecode] >>",
      dctData(32, 16));
  // The single byte is no valid image, so the list has to be made from the dictionary alone.
  // Missing bit depth and colour space are expected as "-".
  auto jpx = b.stream(
      "<< /Type /XObject /Subtype /Image /Width 10 /Height 10 /Filter "
      "[/FlateDecode /JPXDecode] >>",
      "x");
  // 72 units are one inch. The photo puts 600 pixels on one inch, giving 600 dpi, and its mask
  // 300. The JPEG puts 32 pixels on two inches across and 16 on one inch down, giving 16 both
  // ways.
  b.addPage("q 72 0 0 72 0 0 cm /A Do Q q 144 0 0 72 0 0 cm /J Do Q",
            "<< /XObject << /A " + B::ref(photo) + " /J " + B::ref(jpeg) + " >> >>");
  // 10 pixels on 7.2 units, a tenth of an inch, give 100 dpi.
  b.addPage("q 7.2 0 0 7.2 0 0 cm /X Do Q", "<< /XObject << /X " + B::ref(jpx) + " >> >>");
  b.save(dir.file("in.pdf"));

  Object o;
  ASSERT_NE(PdfOptimizeOpenA(o, dir.file("in.pdf").c_str(), ""), 0);
  ASSERT_NE(PdfOptimizeListImagesA(o, dir.file("list.txt").c_str()), 0);
  // The list is read after this save in memory, which runs the object without needing an output
  // file.
  ASSERT_NE(PdfOptimizeSaveInMemory(o), 0);
  std::string list = readFile(dir.file("list.txt"));
  // The last column is the stored size: 600 x 600 x 3 bytes for the uncompressed photo, and the
  // JPEG's own length for the compressed one.
  std::string expected =
      "page,object,kind,width,height,bpc,dpi,colorspace,filter,bytes\n"
      "1," +
      std::to_string(photo.getObjectID()) + " 0,color,600,600,8,600.0,DeviceRGB,-," +
      std::to_string(600 * 600 * 3) +
      "\n"
      "1," +
      std::to_string(mask.getObjectID()) + " 0,smask,300,300,8,300.0,DeviceGray,-," +
      std::to_string(300 * 300) +
      "\n"
      "1," +
      std::to_string(jpeg.getObjectID()) + " 0,color,32,16,8,16.0,DeviceRGB,DCTDecode," +
      std::to_string(dctData(32, 16).size()) +
      "\n"
      "2," +
      std::to_string(jpx.getObjectID()) + " 0,other,10,10,-,100.0,-,FlateDecode+JPXDecode,1\n";
  // Object numbers are those of the file as written; the test masks them.
  std::regex object("\n([0-9]+),[0-9]+ 0,");
  EXPECT_EQ(std::regex_replace(list, object, "\n$1,N,"), std::regex_replace(expected, object, "\n$1,N,"));
  // The objects named are the images themselves.
  auto pdf = load(dir.file("in.pdf"));
  std::smatch m;
  std::string rest = list;
  // The masking above hides wrong object numbers, so each listed one is looked up in the input. m
  // points into rest, so its number is used before rest is replaced by the remainder.
  while (std::regex_search(rest, m, std::regex("\n[0-9]+,([0-9]+) 0,"))) {
    EXPECT_TRUE(
        pdf->getObjectByID(std::stoi(m[1]), 0).getDict().getKey("/Subtype").isNameAndEquals("/Image"));
    rest = m.suffix();
  }
}

TEST(ImageList, NumbersIgnoreTheLocale) {
  // A null locale only asks for the current one. The name is copied because later calls to
  // setlocale may overwrite the returned text.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = previous ? previous : "C";
  // The second locale is tried if the first is not installed. Without either the test could not
  // tell a dependent number format from an independent one.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  TempDir dir;
  PdfBuilder b;
  auto im = b.image(100, 100);
  b.addPage("q 72 0 0 72 0 0 cm /I Do Q", "<< /XObject << /I " + B::ref(im) + " >> >>");
  b.save(dir.file("in.pdf"));
  Object o;
  ASSERT_NE(PdfOptimizeOpenA(o, dir.file("in.pdf").c_str(), ""), 0);
  PdfOptimizeListImagesA(o, dir.file("list.txt").c_str());
  PdfOptimizeSaveInMemory(o);
  std::setlocale(LC_NUMERIC, saved.c_str());
  // 100 pixels on one inch give 100.0. A decimal comma would print 100,0 and also add a column to
  // the comma-separated row.
  EXPECT_NE(readFile(dir.file("list.txt")).find(",100.0,"), std::string::npos);
}

TEST(Extraction, NamesFormatsAndNoOverwriting) {
  TempDir dir;
  PdfBuilder b;
  auto gray = b.image(20, 10);
  auto rgb = b.image(8, 8, 3);
  // Two pixels of four components make 8 bytes. The length is given explicitly because the data
  // contains zero bytes, which would end a plain C string.
  auto cmyk = b.stream(
      "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 "
      "/ColorSpace /DeviceCMYK >>",
      std::string("\xff\x00\x00\x00\x00\x00\x00\xff", 8));
  auto jpeg = b.stream(
      "<< /Type /XObject /Subtype /Image /Width 32 /Height 16 /BitsPerComponent 8 "
      "/ColorSpace /DeviceRGB /Filter /DCTDecode >>",
      dctData(32, 16));
  // The data is a readable marker and not a real fax image, so it can be found again only if
  // extraction copies it without decoding.
  auto fax = b.stream(
      "<< /Type /XObject /Subtype /Image /Width 16 /Height 4 /BitsPerComponent 1 "
      "/ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /K -1 "
      "/Columns 16 /Rows 4 >> >>",
      "FAXDATA");
  auto res = "<< /XObject << /G " + B::ref(gray) + " /R " + B::ref(rgb) + " /C " + B::ref(cmyk) + " /J " +
             B::ref(jpeg) + " /F " + B::ref(fax) + " >> >>";
  // One image is drawn twice on this page and another comes back on the next. Each is expected as
  // a single file, numbered under the page where it first appears.
  b.addPage("/G Do /R Do /G Do", res);
  b.addPage("/C Do /J Do /F Do /R Do", res);
  b.save(dir.file("report.pdf"));
  fs::create_directory(dir.file("out"));
  // Takes the name the first image would get, which forces extraction to choose another.
  writeFile(dir.file("out/report-1-1.png"), "already here");

  fs::path previous = fs::current_path();
  // Extracted files go to the current folder. It belongs to the whole process, so it is switched
  // just for the run and set back afterwards.
  fs::current_path(dir.file("out"));
  {
    Object o;
    EXPECT_NE(PdfOptimizeOpenA(o, dir.file("report.pdf").c_str(), ""), 0);
    EXPECT_NE(PdfOptimizeSetExtractImages(o, 1), 0);
    EXPECT_NE(PdfOptimizeSaveInMemory(o), 0);
  }
  fs::current_path(previous);

  std::set<std::string> names;
  for (auto& e : fs::directory_iterator(dir.file("out"))) names.insert(e.path().filename().string());
  // The image whose name is taken gets " 2" added. The CMYK image becomes a PNG, the JPEG keeps
  // its format, and the fax image is wrapped in a TIFF.
  std::set<std::string> expected = {"report-1-1.png", "report-1-1 2.png", "report-1-2.png",
                                    "report-2-1.png", "report-2-2.jpg",   "report-2-3.tif"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(readFile(dir.file("out/report-1-1.png")), "already here");
  // Equal bytes show that the JPEG was copied and not compressed a second time.
  EXPECT_EQ(readFile(dir.file("out/report-2-2.jpg")), dctData(32, 16));
  std::string png = readFile(dir.file("out/report-2-1.png"));
  // Guards the fixed position read below. In a PNG, 8 bytes of signature, 8 of chunk length and
  // type, 8 of width and height and 1 of bit depth put the colour type at index 25.
  ASSERT_GT(png.size(), 26u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(png[25], '\x02');  // CMYK written as RGB
  std::string tif = readFile(dir.file("out/report-2-3.tif"));
  // The length of 4 is needed because the little-endian TIFF signature ends in a zero byte.
  EXPECT_EQ(tif.substr(0, 4), std::string("II*\0", 4));
  EXPECT_NE(tif.find("FAXDATA"), std::string::npos);
}

TEST(Extraction, Jbig2DecodedAndJpeg2000AsStored) {
  const std::string input = corpusFile("pdfjs-issue3371.pdf");
  // The sample is not built by the test, so a missing one skips the test instead of failing it.
  if (input.empty()) GTEST_SKIP() << corpusMissing("pdfjs-issue3371.pdf");
  TempDir dir;
  fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  {
    Object o;
    EXPECT_NE(PdfOptimizeOpenA(o, input.c_str(), "ELXRTQWS"), 0);
    PdfOptimizeSetExtractImages(o, 1);
    EXPECT_NE(PdfOptimizeSaveInMemory(o), 0);
  }
  fs::current_path(previous);
  std::string png = readFile(dir.file("pdfjs-issue3371-1-1.png"));
  ASSERT_GT(png.size(), 24u);
  // Width and height sit at bytes 16 to 23 of a PNG, high byte first: 0x09b0 is 9 x 256 + 176 =
  // 2480. A correct size shows that the dimensions came through.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x09\xb0\0\0\x0d\xb3", 8));  // 2480 x 3507
  // For these images just the name and extension are checked, not the content.
  for (int n = 2; n <= 6; ++n)
    EXPECT_TRUE(fs::exists(dir.file("pdfjs-issue3371-1-" + std::to_string(n) + ".jp2"))) << n;
}

}  // namespace
}  // namespace pdfopt::test
