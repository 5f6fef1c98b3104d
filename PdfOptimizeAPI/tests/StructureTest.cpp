// The structure passes: unused resources, identical objects, Flate recompression.
#include "ObjectMerging.h"
#include "ResourcePruning.h"
#include "StreamRecompression.h"
#include "content/ContentNames.h"

#include <Corpus.h>
#include <Files.h>
#include <PdfBuilder.h>
#include <Programs.h>
#include <TempDir.h>

#include <qpdf/Pl_Discard.hh>
#include <qpdf/Pl_QPDFTokenizer.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

#include <zlib.h>

namespace pdfopt::test {
namespace {

using namespace testsupport;

using B = PdfBuilder;

// The stream's bytes as they are stored, with its filters still applied, so tests can compare
// sizes and see whether a pass touched the data at all.
std::string bytesOf(QPDFObjectHandle stream) {
  auto buffer = stream.getRawStreamData();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// The stream's data with its filters, and any predictor, undone. qpdf throws if it cannot apply a
// filter, so use this only on streams the test expects to be decodable.
std::string decodedOf(QPDFObjectHandle stream) {
  auto buffer = stream.getStreamData();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// Level 9 with zlib's default memory level and strategy: what a plain recompression gives.
std::string deflatedPlain(const std::string& data) {
  // Zeroed fields matter here: null zalloc and zfree make zlib use its own allocators.
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  // The bound is asked for after the init because it depends on the settings chosen there. With
  // that much room, the single deflate call with Z_FINISH can write everything.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // avail_out is the room left unused, so this cuts the string to what was written.
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

// A zlib stream at the given level. The tests use level 1 for data that leaves room to improve,
// level 0 for stored blocks and level 9 for data with nothing left to gain.
std::string deflated(const std::string& data, int level) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  // size goes in as the capacity of out and comes back as the compressed length, which is why the
  // resize must follow.
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), level);
  out.resize(size);
  return out;
}

// Makes a new indirect font object on each call, even for a name used before. The merging tests
// rely on this to get fonts that are equal but not the same object.
QPDFObjectHandle font(PdfBuilder& b, const char* name) {
  return b.pdf().makeIndirectObject(
      b.object(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + name + " >>"));
}

// The names qpdf's tokenizer reads from content: what the pruning must keep.
std::set<std::string> tokenizerNames(const std::string& content) {
  // The filter only listens: it passes no token on, so nothing reaches the pipeline behind it.
  struct Collector : QPDFObjectHandle::TokenFilter {
    std::set<std::string> names;
    void handleToken(QPDFTokenizer::Token const& token) override {
      // getValue gives qpdf's normalized form of the name rather than its raw spelling, so names
      // written with #xx escapes compare by what they mean.
      if (token.getType() == QPDFTokenizer::tt_name) names.insert(token.getValue());
    }
  } collector;
  Pl_Discard discard;
  Pl_QPDFTokenizer tokenizer("content", &collector, &discard);
  tokenizer.write(reinterpret_cast<const unsigned char*>(content.data()), content.size());
  // The last token can end only with the data, so without this call a name that closes the
  // content, such as /Last, would be missed.
  tokenizer.finish();
  return collector.names;
}

TEST(ContentNames, AreTheNamesTheTokenizerReads) {
  // Names stand where a simple search for slashes goes wrong: in escaped and nested strings, in a
  // comment ended by a carriage return, with valid and invalid # escapes, after stray closing
  // delimiters, and as a slash with nothing behind it. The expected set comes from qpdf's
  // tokenizer, so a new case needs only its content.
  const std::string cases[] = {
      "BT /F1 12 Tf (text) Tj ET /Im1 Do",
      "/OC /MC0 BDC /GS1 gs EMC /Span <</MCID 3 /ActualText (x) /Lang/en>> BDC EMC",
      "/A#20B#2fC sh /P#23 scn",
      "(a string with /NotAName and \\) an escaped paren /StillNot) Tj /Real Do",
      "(nested (parens /No) still /No) Tj <2F4E6F> Tj % a comment /NoName\r/Yes Do",
      "[/Pattern /Cs1] cs {/Brace} /Last",
      ") stray /After Do ] >> /Fin",
      "q BI /W 2 /H 2 /CS /CsInline /BPC 8 ID \x2f\x58\x28\x29\x00\x01 EI Q /Im2 Do",
      "/Bad#G1 Do /Good Do",
      "/ /Empty",
  };
  for (const std::string& content : cases) {
    SCOPED_TRACE(content);
    PdfBuilder b;
    auto stream = b.stream("<< >>", content);
    // Starts false so that the check below proves contentNames set it.
    bool ok = false;
    EXPECT_EQ(content::contentNames(stream, false, &ok), tokenizerNames(content));
    EXPECT_TRUE(ok);
  }
}

// The page content names only /F1 and /Fm, so /F3, /Unused and /CS9 go. The form has resources of
// its own, and there its own content decides: /F2 stays and /F9 goes.
TEST(PruneResources, UnusedEntriesGoUsedOnesAndDefaultsStay) {
  PdfBuilder b;
  auto im = b.image(4, 4);
  auto form =
      b.form("BT /F2 9 Tf (in form) Tj ET", "/Resources << /Font << /F2 " + B::ref(font(b, "Courier")) +
                                                " /F9 " + B::ref(font(b, "Symbol")) + " >> >>");
  auto page =
      b.addPage("BT /F1 12 Tf (x) Tj ET /Fm Do",
                "<< /Font << /F1 " + B::ref(font(b, "Helvetica")) + " /F3 " + B::ref(font(b, "Times-Roman")) +
                    " >> /XObject << /Fm " + B::ref(form) + " /Unused " + B::ref(im) +
                    " >> /ColorSpace << /DefaultRGB /DeviceRGB /CS9 /DeviceGray >> >>");
  pruneUnusedResources(b.pdf());
  auto res = page.getKey("/Resources");
  EXPECT_EQ(res.getKey("/Font").getKeys(), (std::set<std::string>{"/F1"}));
  EXPECT_EQ(res.getKey("/XObject").getKeys(), (std::set<std::string>{"/Fm"}));
  // Content never names /DefaultRGB. A reader puts it in place of /DeviceRGB by itself, so
  // dropping it as unused would change colours.
  EXPECT_EQ(res.getKey("/ColorSpace").getKeys(), (std::set<std::string>{"/DefaultRGB"}));
  EXPECT_EQ(form.getDict().getKey("/Resources").getKey("/Font").getKeys(), (std::set<std::string>{"/F2"}));
}

// Both pages point to one resource dictionary. Page one names /F1 and page two /F2, so the names
// have to be joined over all users before anything is removed; pruning page by page would take the
// other page's font away. /F3 is named by neither and goes.
TEST(PruneResources, SharedDictionariesKeepWhatAnyUserNames) {
  PdfBuilder b;
  auto shared = b.pdf().makeIndirectObject(b.object("<< /Font << /F1 " + B::ref(font(b, "Helvetica")) +
                                                    " /F2 " + B::ref(font(b, "Courier")) + " /F3 " +
                                                    B::ref(font(b, "Symbol")) + " >> >>"));
  b.addPage("BT /F1 12 Tf (a) Tj ET", B::ref(shared));
  b.addPage("BT /F2 12 Tf (b) Tj ET", B::ref(shared));
  pruneUnusedResources(b.pdf());
  EXPECT_EQ(shared.getKey("/Font").getKeys(), (std::set<std::string>{"/F1", "/F2"}));
}

// Two reasons to keep a dictionary whole: something other than the scanned content can name its
// entries, or the content that would name them cannot be read.
TEST(PruneResources, DictionariesUsedElsewhereOrUnreadableStayWhole) {
  PdfBuilder b;
  // The page names only /F1, but the same font dictionary also serves the form's default resources
  // below. Field appearances may name /Helv from there, so the page's content is not enough to
  // call it unused.
  auto fonts = b.pdf().makeIndirectObject(
      b.object("<< /F1 " + B::ref(font(b, "Helvetica")) + " /Helv " + B::ref(font(b, "Courier")) + " >>"));
  auto page = b.addPage("BT /F1 12 Tf (a) Tj ET", "<< /Font " + B::ref(fonts) + " >>");
  b.pdf().getRoot().replaceKey("/AcroForm",
                               b.object("<< /Fields [] /DR << /Font " + B::ref(fonts) + " >> >>"));
  auto broken = b.addPage("", "<< /Font << /F1 " + B::ref(font(b, "Helvetica")) + " /F2 " +
                                  B::ref(font(b, "Courier")) + " >> >>");
  // The bytes claim to be Flate but do not inflate, so the names this page uses are unknown. An
  // empty set of names must not be taken for a page that uses no font.
  broken.getKey("/Contents")
      .replaceStreamData("garbage", b.object("/FlateDecode"), QPDFObjectHandle::newNull());
  // Reading the damaged stream makes qpdf warn; this keeps the expected warning out of the test
  // output.
  b.pdf().setSuppressWarnings(true);
  pruneUnusedResources(b.pdf());
  EXPECT_EQ(fonts.getKeys().size(), 2u);
  EXPECT_EQ(broken.getKey("/Resources").getKey("/Font").getKeys().size(), 2u);
  (void)page;
}

// Sharing is checked through object numbers: after merging, /A and /B must refer to the same
// object, not just to equal ones. /C differs in height and /D only in its samples, so both stay.
TEST(MergeStreams, IdenticalStreamsAreStoredOnce) {
  PdfBuilder b;
  auto a = b.image(16, 16);
  auto copy = b.image(16, 16);
  auto other = b.image(16, 17);
  // Same dictionary and size as a, other samples.
  auto sameSize = b.image(16, 16);
  // 256 bytes are one byte for each of the 16 x 16 samples. With dictionary and length equal to
  // those of a, only a comparison of the data can tell the two apart.
  std::string samples(256, '\x40');
  sameSize.replaceStreamData(samples, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  auto page =
      b.addPage("/A Do /B Do /C Do /D Do", "<< /XObject << /A " + B::ref(a) + " /B " + B::ref(copy) + " /C " +
                                               B::ref(other) + " /D " + B::ref(sameSize) + " >> >>");
  mergeIdenticalObjects(b.pdf());
  auto xobjects = page.getKey("/Resources").getKey("/XObject");
  EXPECT_EQ(xobjects.getKey("/A").getObjGen(), a.getObjGen());
  // The first of the equal streams survives and the reference to the later one is rewritten, so
  // callers can go on using a.
  EXPECT_EQ(xobjects.getKey("/B").getObjGen(), a.getObjGen());
  EXPECT_EQ(xobjects.getKey("/C").getObjGen(), other.getObjGen());
  EXPECT_EQ(xobjects.getKey("/D").getObjGen(), sameSize.getObjGen());
}

// Merging has to work upwards from the leaves, because a dictionary becomes equal to another only
// once the references in it are equal. The rest of the test holds what must not merge: layers, a
// ring, pages and annotations.
TEST(MergeObjects, EqualObjectsAreStoredOnceThroughEqualReferences) {
  PdfBuilder b;
  // Two forms with the same data whose resources are different but equal objects, down to the
  // font: the fonts merge first, then the resource dictionaries, then the forms.
  auto resources = [&](const char* fontName) {
    auto f = font(b, fontName);
    return b.pdf().makeIndirectObject(b.object("<< /Font << /F1 " + B::ref(f) + " >> >>"));
  };
  // r1 and r2 differ only in the number of the font they refer to, while r3 names another font and
  // so keeps f3 apart from the other forms.
  auto r1 = resources("Helvetica");
  auto r2 = resources("Helvetica");
  auto r3 = resources("Courier");
  auto f1 = b.form("BT /F1 9 Tf (x) Tj ET", "/Resources " + B::ref(r1));
  auto f2 = b.form("BT /F1 9 Tf (x) Tj ET", "/Resources " + B::ref(r2));
  auto f3 = b.form("BT /F1 9 Tf (x) Tj ET", "/Resources " + B::ref(r3));
  // Objects that stand for one place stay apart even when equal.
  auto ocg1 = b.pdf().makeIndirectObject(b.object("<< /Type /OCG /Name (Layer) >>"));
  auto ocg2 = b.pdf().makeIndirectObject(b.object("<< /Type /OCG /Name (Layer) >>"));
  // Equal objects that refer to each other in a ring are not mistaken for one another's copy.
  auto ringA = b.pdf().makeIndirectObject(b.object("<< /V 1 >>"));
  auto ringB = b.pdf().makeIndirectObject(b.object("<< /V 1 >>"));
  // The links are set afterwards because each object needs the other to exist first. The result is
  // A with /Next to B and B with /Next to A.
  ringA.replaceKey("/Next", ringB);
  ringB.replaceKey("/Next", ringA);
  // Ties the ring to the document, so that it is reachable from the catalog like any object in
  // use.
  b.pdf().getRoot().replaceKey("/Ring", ringA);
  auto page1 = b.addPage("/A Do /B Do /C Do", "<< /XObject << /A " + B::ref(f1) + " /B " + B::ref(f2) +
                                                  " /C " + B::ref(f3) + " >> /Properties << /O1 " +
                                                  B::ref(ocg1) + " /O2 " + B::ref(ocg2) + " >> >>");
  auto page2 = b.addPage("");
  auto page3 = b.addPage("");
  auto annots = b.object("[<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] >>]");
  page2.replaceKey("/Annots", b.pdf().makeIndirectObject(b.object(
                                  "[" + B::ref(b.pdf().makeIndirectObject(annots.getArrayItem(0))) + "]")));
  // The shallow copy gives page3 an annotation dictionary of its own with equal content. Without
  // it both pages would start from the same dictionary, and the last check would not be about two
  // equal annotations.
  page3.replaceKey(
      "/Annots", b.pdf().makeIndirectObject(b.object(
                     "[" + B::ref(b.pdf().makeIndirectObject(annots.getArrayItem(0).shallowCopy())) + "]")));
  mergeIdenticalObjects(b.pdf());

  auto xobjects = page1.getKey("/Resources").getKey("/XObject");
  EXPECT_EQ(xobjects.getKey("/A").getObjGen(), f1.getObjGen());
  EXPECT_EQ(xobjects.getKey("/B").getObjGen(), f1.getObjGen());
  EXPECT_EQ(xobjects.getKey("/C").getObjGen(), f3.getObjGen());
  EXPECT_EQ(f3.getDict().getKey("/Resources").getObjGen(), r3.getObjGen());
  auto properties = page1.getKey("/Resources").getKey("/Properties");
  // A layer is identified by its object, since its visibility is switched through references to
  // it. Merged, the two layers could no longer be shown or hidden separately.
  EXPECT_NE(properties.getKey("/O1").getObjGen(), properties.getKey("/O2").getObjGen());
  // Had the two been merged, the survivor would point to itself instead of to its partner.
  EXPECT_EQ(ringA.getKey("/Next").getObjGen(), ringB.getObjGen());
  EXPECT_EQ(ringB.getKey("/Next").getObjGen(), ringA.getObjGen());
  // Each page needs a place of its own in the page tree, so pages are never folded together and
  // the count stays at 3. The annotations below likewise belong to one page each.
  EXPECT_NE(page2.getObjGen(), page3.getObjGen());
  EXPECT_EQ(QPDFPageDocumentHelper(b.pdf()).getAllPages().size(), 3u);
  EXPECT_NE(page2.getKey("/Annots").getArrayItem(0).getObjGen(),
            page3.getKey("/Annots").getArrayItem(0).getObjGen());
}

// Each stream here gives a different reason to replace the data or leave it: weakly compressed,
// unfiltered, too small to gain, already dense, stored with a predictor, or marked as best in its
// header.
TEST(Recompress, KeepsTheSmallerStream) {
  PdfBuilder b;
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += "BT /F" + std::to_string(i % 7) + " 12 Tf " + std::to_string((i * 7919) % 613) + " " +
            std::to_string((i * 104729) % 797) + " Td (word " + std::to_string(i % 97) + ") Tj ET\n";
  std::string weak = deflated(text, 1);
  auto flate = b.stream("<< /Filter /FlateDecode >>", weak);
  auto plain = b.stream("<< >>", text);
  // One byte cannot gain from Flate: the zlib header and checksum alone take 6 bytes.
  auto tiny = b.stream("<< >>", "q");
  std::string random;
  // The unsigned product wraps modulo 2^32 and the cast keeps bits 13 to 20 of it, which gives
  // scattered bytes that are the same on every run.
  for (int i = 0; i < 2000; ++i) random += static_cast<char>((i * 2654435761u) >> 13);
  std::string noise = deflated(random, 9);
  auto incompressible = b.stream("<< /Filter /FlateDecode >>", noise);
  // With /Columns 4 a row takes 5 bytes, one tag and four samples, so the 500 bytes make 100 rows.
  // Each tag is 1, the PNG Sub filter.
  auto predicted = b.stream("<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >> >>",
                            deflated(std::string(500, '\x01'), 1));
  // Data whose header says it was compressed at the best level is not decoded again (these
  // stored blocks would shrink a lot).
  std::string best = deflated(text.substr(0, 20000), 0);
  // The top two bits of the second header byte give the level: 0xDA has both set, the highest. The
  // header stays valid, since 0x78DA is 30938, or 31 x 998, and zlib wants a multiple of 31.
  best[1] = '\xda';
  auto atBest = b.stream("<< /Filter /FlateDecode >>", best);
  recompressStreams(b.pdf());

  EXPECT_LT(flate.getRawStreamData()->getSize(), weak.size());
  auto kept = atBest.getRawStreamData();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept->getBuffer()), kept->getSize()), best);
  auto data = flate.getStreamData();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), text);
  EXPECT_TRUE(plain.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
  EXPECT_TRUE(tiny.getDict().getKey("/Filter").isNull());
  EXPECT_FALSE(tiny.getFilterOnWrite());  // the writer must not make it larger either
  EXPECT_EQ(incompressible.getRawStreamData()->getSize(), noise.size());
  // The row tags are part of the deflated data, so the parameters that explain them have to stay
  // with the stream.
  EXPECT_EQ(predicted.getDict().getKey("/DecodeParms").getKey("/Predictor").getIntValue(), 12);
}

// The pass may choose other deflate settings than deflatedPlain, but its result must not exceed
// that baseline. Equality is allowed, as the plain settings can already be the best for some data.
TEST(Recompress, NeverLargerThanAPlainRecompression) {
  // Text, binary tables and small integers: the kinds of data the settings differ on.
  std::string text, binary, numbers;
  for (int i = 0; i < 4000; ++i) {
    text += "(w" + std::to_string((i * 31) % 211) + ") Tj " + std::to_string(i % 50) + " 0 Td\n";
    // Scatters the index over 32 bits, wrapping on overflow. For i = 1 it gives 0x9E3779B1, so the
    // three bytes added to binary are 0x9E, 1 and 1.
    uint32_t v = i * 2654435761u;
    binary += static_cast<char>(v >> 24);
    binary += static_cast<char>(i & 0x0f);
    binary += static_cast<char>((v >> 8) & 0x03);
    // Small values from 0 to 12; i = 20 gives 6 x 2 = 12.
    numbers += static_cast<char>((i % 7) * (i % 3));
  }
  for (const std::string* data : {&text, &binary, &numbers}) {
    PdfBuilder b;
    auto stream = b.stream("<< /Filter /FlateDecode >>", deflated(*data, 1));
    recompressStreams(b.pdf());
    EXPECT_LE(bytesOf(stream).size(), deflatedPlain(*data).size());
    EXPECT_EQ(decodedOf(stream), *data);
  }
}

// Either way the packet loses its padding and nothing else.
TEST(Recompress, MetadataIsCompressedUnlessTheDocumentClaimsPdfA) {
  // Wraps a description in a full packet with 3000 spaces before the end marker. The expected text
  // further down relies on exactly that number.
  auto packet = [](const std::string& description) {
    std::string padding(3000, ' ');
    return "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
           description + "</rdf:RDF></x:xmpmeta>" + padding + "<?xpacket end=\"w\"?>";
  };
  const std::string plain =
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:format>"
      "application/pdf</dc:format></rdf:Description>";
  // xml is the whole packet. pdfAIntent adds a PDF/A output intent to the catalog, so that a claim
  // can also come from outside the packet. compressed is whether the streams should end up with
  // /FlateDecode.
  struct Case {
    const char* name;
    std::string xml;
    bool pdfAIntent;
    bool compressed;
  } cases[] = {
      {"no claim", packet(plain), false, true},
      {"PDF/A-1 as element",
       packet("<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
              "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance></rdf:Description>"),
       false, false},
      {"PDF/A-2 as attribute",
       packet("<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
              "pdfaid:part=\"2\" pdfaid:conformance=\"U\"/>"),
       false, false},
      {"PDF/A output intent", packet(plain), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    auto metadata = b.stream("<< /Type /Metadata /Subtype /XML >>", c.xml);
    b.pdf().getRoot().replaceKey("/Metadata", metadata);
    // Metadata of a part of the document follows the document's claim.
    auto pageMetadata = b.stream("<< /Type /Metadata /Subtype /XML >>", c.xml);
    if (c.pdfAIntent)
      b.pdf().getRoot().replaceKey(
          "/OutputIntents", b.object("[<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier "
                                     "(sRGB) >>]"));
    recompressStreams(b.pdf());
    for (auto stream : {metadata, pageMetadata}) {
      EXPECT_EQ(stream.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"), c.compressed);
      std::string trimmed = c.xml;
      // The closing tag is 12 characters long, so this starts right behind it and puts one newline
      // in place of the 3000 spaces.
      trimmed.replace(trimmed.find("</x:xmpmeta>") + 12, 3000, "\n");
      EXPECT_EQ(decodedOf(stream), trimmed);
      // Holds in both outcomes: the writer must neither compress the packet that was left plain
      // for PDF/A nor redo the compressed one.
      EXPECT_FALSE(stream.getFilterOnWrite());
    }
  }
}

// Only images with a single Flate filter that are not marked as finished are redone. The chained,
// marked, unfiltered and damaged ones must come out with their bytes or filter unchanged.
TEST(Recompress, FlateImagesTheImagePipelineLeftAreCompressedAgain) {
  PdfBuilder b;
  auto samples = [](size_t size) {
    std::string data(size, '\0');
    // In the 64 x 64 image the second term is 0, so each row runs 0, 3, 6 up to 189. It changes
    // only after 4096 bytes.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i % 64) * 3 + (i / 4096) % 5);
    return data;
  };
  std::string gray = samples(64 * 64);
  std::string predicted;  // PNG rows, each tagged "no prediction"
  // The tag makes each row 65 bytes, 4160 in all, and matches /Predictor 15 with /Columns 64
  // below.
  for (size_t row = 0; row < 64; ++row) predicted += '\0' + gray.substr(row * 64, 64);
  auto left = b.stream(
      "<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /BitsPerComponent 8 "
      "/ColorSpace /DeviceGray /Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 64 "
      "/Colors 1 >> >>",
      deflated(predicted, 1));
  auto encoded = b.stream(
      "<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /BitsPerComponent 8 "
      "/ColorSpace /DeviceGray /Filter /FlateDecode >>",
      deflated(gray, 1));
  encoded.setFilterOnWrite(false);  // as the image pipeline marks the images it encoded
  auto chained = b.stream(
      "<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /BitsPerComponent 8 "
      "/ColorSpace /DeviceGray /Filter [/FlateDecode /RunLengthDecode] >>",
      deflated(gray, 1));
  auto plainImage = b.image(64, 64);
  // Too large to hold decoded: recompressed piece by piece.
  std::string huge(size_t(80) << 20, '\0');
  for (size_t i = 0; i < huge.size(); i += 997) huge[i] = static_cast<char>(i >> 20);
  std::string hugeWeak = deflated(huge, 1);
  auto big = b.stream(
      "<< /Type /XObject /Subtype /Image /Width 8192 /Height 10240 /BitsPerComponent 8 "
      "/ColorSpace /DeviceGray /Filter /FlateDecode >>",
      hugeWeak);
  // Half of a zlib stream inflates for a while and then runs out, so the failure shows only after
  // output has been produced. The old bytes must survive that.
  std::string damagedData = hugeWeak.substr(0, hugeWeak.size() / 2);
  auto damaged = b.stream(
      "<< /Type /XObject /Subtype /Image /Width 8192 /Height 10240 /BitsPerComponent 8 "
      "/ColorSpace /DeviceGray /Filter /FlateDecode >>",
      damagedData);
  // Copies taken before the pass, because the handles show the streams' current data afterwards.
  std::string leftBefore = bytesOf(left), encodedBefore = bytesOf(encoded), chainedBefore = bytesOf(chained);
  b.pdf().setSuppressWarnings(true);
  recompressStreams(b.pdf());

  EXPECT_LT(bytesOf(left).size(), leftBefore.size());
  EXPECT_EQ(left.getDict().getKey("/DecodeParms").getKey("/Predictor").getIntValue(), 15);
  EXPECT_EQ(left.getDict().getKey("/DecodeParms").getKey("/Columns").getIntValue(), 64);
  // Decoding undoes the predictor too, so the result is compared with the bare samples and not
  // with the tagged rows.
  EXPECT_EQ(decodedOf(left), gray);
  EXPECT_EQ(bytesOf(encoded), encodedBefore);
  EXPECT_EQ(bytesOf(chained), chainedBefore);
  EXPECT_TRUE(chained.getDict().getKey("/Filter").isArray());
  EXPECT_TRUE(plainImage.getDict().getKey("/Filter").isNull());  // no Flate: left to the pipeline
  EXPECT_LT(bytesOf(big).size(), hugeWeak.size());
  // Compared inside EXPECT_TRUE so that a failure does not print strings of many megabytes.
  EXPECT_TRUE(decodedOf(big) == huge);
  EXPECT_TRUE(bytesOf(damaged) == damagedData);
}

}  // namespace
}  // namespace pdfopt::test
