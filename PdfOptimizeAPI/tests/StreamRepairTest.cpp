// Damaged streams: content and JPEG images that do not decode to their end come out as sound
// streams that qpdf checks clean and that poppler draws as it drew the damaged ones.
#include "PdfOptimizeAPI.h"
#include "StreamRepair.h"
#include "codecs/FlateStreams.h"

#include <Corpus.h>
#include <Files.h>
#include <PdfBuilder.h>
#include <Programs.h>
#include <TempDir.h>

#include <qpdf/Pl_DCT.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
// Drawing text makes poppler load the fontconfig configuration once, and fontconfig's parser
// keeps a few hundred bytes of it for good: fontconfig's leak, not one of ours.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif

namespace pdfopt::test {
namespace {

using namespace testsupport;

using B = PdfBuilder;

// compressBound gives the largest size the result can have, so compress2 has room enough. It sets
// size to the length really used, and the string is cut to that.
std::string zlibData(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), 9);
  out.resize(size);
  return out;
}

// A zlib stream holding `readable` and then, per `damage`, nothing more (it ends without its end
// marker), a block of a type that does not exist, or matches that point back past its start
// (into data the stream was compressed after but does not hold).
enum class Damage { CutShort, BadBlock, TooFarBack };

std::string damagedZlib(const std::string& readable, Damage damage) {
  // Letters only: the content before it shares no matches with them.
  std::string earlier;
  // Each run of 26 steps through the alphabet by sevens, and i / 26 shifts the next run by one
  // letter. Index 0 gives A, 1 gives H and 26 gives B.
  for (int i = 0; i < 3000; ++i) earlier += static_cast<char>('A' + (i * 7 + i / 26) % 26);
  z_stream z{};
  deflateInit(&z, 9);
  // One mebibyte holds the whole output of these small inputs, so one deflate call per flush is
  // enough and run needs no loop.
  std::string out(1 << 20, '\0');
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // Returns the bytes written since the stream began, not those of this call. The callers use it
  // directly as an offset into out.
  auto run = [&](const std::string& in, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    deflate(&z, flush);
    return out.size() - z.avail_out;
  };
  std::string data;
  if (damage == Damage::TooFarBack) {
    // The sync flush ends on a byte boundary, so the compressed form of earlier can be cut out
    // whole. Only the two-byte zlib header before it is kept.
    size_t header = run(earlier, Z_SYNC_FLUSH);
    // The second copy of earlier is compressed as matches to the first, which lies readable.size()
    // + 3000 bytes back. With the first copy cut out, a decoder has only readable.size() bytes
    // behind it at that point, so it delivers readable and then fails.
    size_t total = run(readable + earlier, Z_FINISH);
    data = out.substr(0, 2) + out.substr(header, total - header);
  } else {
    // The sync flush makes all of readable decodable, yet no final block or checksum follows: that
    // alone is the CutShort case.
    data = out.substr(0, run(readable, Z_SYNC_FLUSH));
    // The low three bits of 0xff mark a final block of type 3, which deflate reserves, so decoding
    // stops right after readable.
    if (damage == Damage::BadBlock) data += "\xff\xff\xff\xff";
  }
  deflateEnd(&z);
  return data;
}

// Returns the data after its general-purpose filters such as Flate are undone, whereas rawBytes
// returns the bytes as stored. Tests use this one to compare content and the other to show that a
// stream was left alone.
std::string streamData(QPDFObjectHandle stream) {
  auto buffer = stream.getStreamData(qpdf_dl_generalized);
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

std::string rawBytes(QPDFObjectHandle stream) {
  auto buffer = stream.getRawStreamData();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// Rectangles in many colours, one operation per line.
std::string rectangles(int count, int seed) {
  std::string content;
  for (int i = 0; i < count; ++i) {
    // For i = 0 and seed = 1, v is 11 and the line reads "0.11 0.77 0.5 rg 0 1 20 10 re f". The
    // seed changes colours and vertical positions, so different seeds give different content.
    int v = (i * 37 + seed * 11) % 100;
    content += "0." + std::to_string(v) + " 0." + std::to_string((v * 7) % 100) + " 0.5 rg " +
               std::to_string((i * 13) % 500) + " " + std::to_string((i * 29 + seed) % 700) + " " +
               std::to_string(20 + i % 50) + " " + std::to_string(10 + i % 30) + " re f\n";
  }
  return content;
}

// Page images as poppler draws them, one buffer per page.
std::vector<std::string> renderPages(const std::string& path) {
  // The damaged files would otherwise fill the test output with poppler's messages.
  poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
  std::vector<std::string> pages;
  // A document that does not load gives an empty list, with no page buffers to compare.
  if (!document) return pages;
  poppler::page_renderer renderer;
  for (int i = 0; i < document->pages(); ++i) {
    std::unique_ptr<poppler::page> page(document->create_page(i));
    // At 72 dpi one point is one pixel, so the default 612 by 792 page becomes an image of that
    // size.
    poppler::image image = renderer.render_page(page.get(), 72, 72);
    // The pixels are copied because image ends with this round. Counting whole rows by
    // bytes_per_row takes in any padding at their ends.
    pages.emplace_back(image.const_data(), static_cast<size_t>(image.bytes_per_row()) * image.height());
  }
  return pages;
}

// Unlike PdfBuilder::save this keeps the writer's default stream handling, so the repaired
// document goes through an ordinary save.
void saveDocument(QPDF& pdf, const std::string& path) {
  QPDFWriter writer(pdf, path.c_str());
  writer.setStaticID(true);
  writer.write();
}

// ---- Content ---------------------------------------------------------------------------------

struct ContentCase {
  const char* name;
  std::string readable;  // what the damaged data decodes to
  Damage damage;
  std::string kept;  // what the repaired stream must hold
  // Whether poppler draws the repaired page as it drew the damaged one. It passes over a token
  // it cannot read, where the repair takes the damage to begin, and draws an inline image cut
  // short with its missing samples filled, which the repair leaves out with the rest of the
  // unfinished operation.
  bool sameDrawing = true;
};

// The expected text ends at the last operator whose operands are complete. Operands still waiting
// for one go: "0.5 0.5 0.5 rg 10 20 3" keeps only "0.5 0.5 0.5 rg". The newline after the last
// operator goes too, hence the size() - 1 in several cases.
std::vector<ContentCase> contentCases() {
  std::string ops = rectangles(150, 1);
  // Cutting before "longer" leaves an open string "(a ". The repaired content then ends at "0 -30
  // Td", inside the text object and without its ET.
  std::string text = "BT /F1 24 Tf 72 600 Td (Hello) Tj 0 -30 Td (a longer line of words) Tj ET\n";
  return {
      {"cut short inside an operation", ops + "0.5 0.5 0.5 rg 10 20 3", Damage::CutShort,
       ops + "0.5 0.5 0.5 rg"},
      {"cut short after an operation", ops, Damage::CutShort, ops.substr(0, ops.size() - 1)},
      {"a bad block", ops + "0.25 g 1", Damage::BadBlock, ops + "0.25 g"},
      {"distance too far back", ops, Damage::TooFarBack, ops.substr(0, ops.size() - 1)},
      {"cut inside a string", ops + text.substr(0, text.find("longer")), Damage::CutShort,
       ops + text.substr(0, text.find(" (a longer"))},
      {"cut inside an array", ops + "[(A) -20 (B", Damage::CutShort, ops.substr(0, ops.size() - 1)},
      {"a token that cannot be read", ops + ") 0 g 5 5 m 9 9 l S", Damage::CutShort,
       ops.substr(0, ops.size() - 1), false},
      {"cut inside an inline image", ops + "BI /W 4 /H 4 /BPC 8 /CS /G ID \x01\x02", Damage::CutShort,
       ops.substr(0, ops.size() - 1), false},
  };
}

TEST(RepairContent, TheReadablePartIsKeptUpToItsLastCompleteOperation) {
  TempDir dir;
  for (auto& c : contentCases()) {
    SCOPED_TRACE(c.name);
    std::string decoded;
    // Checks the fixture first: the decoder must report damage and still deliver exactly the
    // readable part, or the results below would prove nothing about the repair.
    ASSERT_EQ(inflateData(damagedZlib(c.readable, c.damage), decoded, 1 << 20), InflateStatus::Damaged);
    ASSERT_EQ(decoded, c.readable);
    PdfBuilder b;
    // The string case draws with /F1, so the page needs a font of that name for its drawing to be
    // compared.
    auto font =
        b.pdf().makeIndirectObject(b.object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    auto page = b.addPage("", "<< /Font << /F1 " + B::ref(font) + " >> >>");
    auto contents = page.getKey("/Contents");
    // The broken bytes go in as they are, labelled /FlateDecode; b.save does not decode them, so
    // in.pdf carries the same damage.
    contents.replaceStreamData(damagedZlib(c.readable, c.damage), QPDFObjectHandle::newName("/FlateDecode"),
                               QPDFObjectHandle::newNull());
    b.save(dir.file("in.pdf"));

    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(dir.file("in.pdf").c_str());
    // The result counts repaired streams, and the page's content is the one damaged stream in this
    // file.
    EXPECT_EQ(repairDamagedStreams(pdf), 1);
    // The page is looked up again in the reopened document, since the handles from b belong to
    // another QPDF.
    auto repaired = QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle().getKey("/Contents");
    EXPECT_EQ(streamData(repaired), c.kept);
    saveDocument(pdf, dir.file("out.pdf"));
    EXPECT_EQ(qpdfCheckReport(dir.file("out.pdf")), "");
    if (c.sameDrawing) {
      EXPECT_EQ(renderPages(dir.file("out.pdf")), renderPages(dir.file("in.pdf")));
    }
  }
}

TEST(RepairContent, AStringCutShortDoesNotSwallowTheNextStreamOfThePage) {
  TempDir dir;
  PdfBuilder b;
  auto page = b.addPage("");
  // The open string is the trap: the streams of a /Contents array are read as one, so an unclosed
  // parenthesis would take the second stream's operators in as text.
  std::string first = "1 0 0 rg 10 10 100 100 re f BT (never closed";
  // The last four bytes of zlib data are its checksum. Without them every character still decodes,
  // open string included, but the stream counts as damaged.
  auto damaged =
      b.stream("<< /Filter /FlateDecode >>", zlibData(first).substr(0, zlibData(first).size() - 4));
  auto second = b.stream("<< >>", "0 0 1 rg 200 200 50 50 re f");
  page.replaceKey("/Contents", QPDFObjectHandle::newArray({damaged, second}));
  b.save(dir.file("in.pdf"));
  // Makes sure the input really is reported as faulty, so the empty report for the output below
  // means something.
  ASSERT_NE(qpdfCheckReport(dir.file("in.pdf")), "");

  // Goes through the public open and save calls, so it covers the repair as part of a whole
  // optimising run.
  PdfOptimizeObject* o = PdfOptimizeCreateObject();
  ASSERT_NE(PdfOptimizeOpenA(o, dir.file("in.pdf").c_str(), ""), 0);
  ASSERT_NE(PdfOptimizeSaveAsA(o, dir.file("out.pdf").c_str(), "", "", -2), 0)
      << PdfOptimizeGetErrorMessageA(o);
  PdfOptimizeDestroyObject(o);
  EXPECT_EQ(qpdfCheckReport(dir.file("out.pdf")), "");
  QPDF out;
  out.processFile(dir.file("out.pdf").c_str());
  std::string content;
  // pipeContents joins the page's content streams, so the search works however the output divides
  // them. Both drawings must be there, and nothing of the unfinished string.
  Pl_String sink("content", nullptr, content);
  QPDFPageDocumentHelper(out).getAllPages().at(0).pipeContents(&sink);
  EXPECT_NE(content.find("1 0 0 rg 10 10 100 100 re f"), std::string::npos) << content;
  EXPECT_NE(content.find("0 0 1 rg 200 200 50 50 re f"), std::string::npos) << content;
  EXPECT_EQ(content.find("never"), std::string::npos) << content;
}

TEST(RepairContent, SoundStreamsAndOtherDamagedFlateStreamsStayAsStored) {
  PdfBuilder b;
  std::string cut = zlibData(rectangles(100, 5));
  // Half of the compressed data is gone, so this stream is certainly damaged. Only its use as a
  // font file, not as page content, keeps it from being repaired.
  cut.resize(cut.size() / 2);
  auto page = b.addPage("");
  std::string sound = zlibData("0 g 0 0 10 10 re f");
  page.getKey("/Contents")
      .replaceStreamData(sound, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
  // A damaged font program: readers differ in how much of it they read, so it is not touched.
  auto fontFile = b.stream("<< /Filter /FlateDecode /Length1 1000 >>", cut);
  EXPECT_EQ(repairDamagedStreams(b.pdf()), 0);
  EXPECT_EQ(rawBytes(fontFile), cut);
  // Comparing stored bytes shows more than comparing decoded text: a sound stream must not even be
  // compressed anew.
  EXPECT_EQ(rawBytes(page.getKey("/Contents")), sound);
}

// ---- JPEG images -----------------------------------------------------------------------------

std::string jpegData(int width, int height, int components) {
  std::string raw(static_cast<size_t>(width) * height * components, '\0');
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c)
        raw[(static_cast<size_t>(y) * width + x) * components + c] =
            static_cast<char>((x * 4 + y * 3 + c * 60) & 0xff);
  std::string out;
  Pl_String sink("jpeg", nullptr, out);
  Pl_DCT dct("dct", &sink, width, height, components, components == 4 ? JCS_CMYK : JCS_RGB);
  dct.write(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  // The encoder completes its output only in finish, so out must not be used before this call.
  dct.finish();
  return out;
}

// One image and the change made to its encoded bytes. The flag repaired says both that qpdf must
// complain about the input and that the image must be replaced by plain pixels.
struct JpegCase {
  const char* name;
  int components;
  std::string extra;  // further image dictionary entries
  std::function<std::string(std::string)> damage;
  bool repaired;
};

const JpegCase kJpegCases[] = {
    {"sound", 3, "", [](std::string d) { return d; }, false},
    {"sound, with bytes after its end", 3, "", [](std::string d) { return d + "\r\n\0\xff"; }, false},
    {"cut short", 3, "", [](std::string d) { return d.substr(0, d.size() * 3 / 5); }, true},
    {"zero bytes turned into spaces", 3, "",
     [](std::string d) {
       // JPEG stores a data byte 0xff as ff 00, so this change yields ff 20, which reads as a
       // marker. It also alters zero bytes in the headers.
       for (char& c : d)
         if (c == '\0') c = ' ';
       return d;
     },
     true},
    {"unknown marker in the data", 3, "",
     [](std::string d) {
       // Puts the two bytes in at 70 percent of the length and keeps everything after them, so the
       // data is interrupted but not shortened.
       size_t at = d.size() * 7 / 10;
       return d.substr(0, at) + "\xff\x20" + d.substr(at);
     },
     true},
    {"CMYK with a /Decode, cut short", 4, "/Decode [1 0 1 0 1 0 1 0]",
     [](std::string d) { return d.substr(0, d.size() / 2); }, true},
};

TEST(RepairJpeg, ImagesTheDecoderGivesUpOnBecomeThePixelsAReaderShows) {
  TempDir dir;
  for (auto& c : kJpegCases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    std::string data = c.damage(jpegData(96, 64, c.components));
    auto image =
        b.stream("<< /Type /XObject /Subtype /Image /Width 96 /Height 64 /BitsPerComponent 8 /ColorSpace " +
                     std::string(c.components == 4 ? "/DeviceCMYK" : "/DeviceRGB") + " /Filter /DCTDecode " +
                     c.extra + " >>",
                 data);
    // The page is painted green before the image is drawn over it, so an area the image fails to
    // cover shows in the comparison. The 96 by 64 image is drawn three times as large, 288 by 192.
    b.addPage("0 1 0 rg 0 0 612 792 re f q 288 0 0 192 100 300 cm /Im Do Q",
              "<< /XObject << /Im " + B::ref(image) + " >> >>");
    b.save(dir.file("in.pdf"));
    // Ties the cases to qpdf's own view: the input is reported exactly when a repair is expected.
    EXPECT_EQ(qpdfCheckReport(dir.file("in.pdf")).empty(), !c.repaired);

    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(dir.file("in.pdf").c_str());
    // The Flate repair must leave JPEG images alone; they are counted only by the second call,
    // which works from a record taken of the same document.
    EXPECT_EQ(repairDamagedStreams(pdf), 0);
    EXPECT_EQ(repairDamagedJpegImages(pdf, recordJpegImages(pdf)), c.repaired ? 1 : 0);
    auto repaired = QPDFPageDocumentHelper(pdf)
                        .getAllPages()
                        .at(0)
                        .getObjectHandle()
                        .getKey("/Resources")
                        .getKey("/XObject")
                        .getKey("/Im");
    auto dict = repaired.getDict();
    EXPECT_EQ(dict.getKey("/Filter").getName(), c.repaired ? "/FlateDecode" : "/DCTDecode");
    EXPECT_EQ(dict.getKey("/Width").getIntValue(), 96);
    EXPECT_EQ(dict.getKey("/Height").getIntValue(), 64);
    // The only extra entry used in these cases is /Decode. It must outlive the change of filter,
    // because the pixels are stored as decoded and still need its inversion to show the right
    // colours.
    EXPECT_EQ(dict.hasKey("/Decode"), !c.extra.empty());
    if (c.repaired) {
      // Eight bits per sample give 96 * 64 * 3 = 18432 bytes for RGB and 24576 for CMYK. A full
      // count shows that rows lost to the damage were filled in.
      EXPECT_EQ(streamData(repaired).size(), size_t(96) * 64 * c.components);
    } else {
      EXPECT_EQ(rawBytes(repaired), data);
    }
    saveDocument(pdf, dir.file("out.pdf"));
    EXPECT_EQ(qpdfCheckReport(dir.file("out.pdf")), "");
    // Holds for sound and damaged images alike: whatever poppler drew for the input, filled parts
    // included, must be drawn again from the output.
    EXPECT_EQ(renderPages(dir.file("out.pdf")), renderPages(dir.file("in.pdf")));
  }
}

TEST(RepairJpeg, ImagesRewrittenSinceTheyWereRecordedAreNotChecked) {
  PdfBuilder b;
  auto image = b.stream(
      "<< /Type /XObject /Subtype /Image /Width 96 /Height 64 /BitsPerComponent 8 "
      "/ColorSpace /DeviceRGB /Filter /DCTDecode >>",
      jpegData(96, 64, 3));
  // Taken while the image is still sound and as first stored; the replacement below makes the
  // record out of date for it.
  JpegImageRecord record = recordJpegImages(b.pdf());
  // The image pipeline writes the images it rewrites itself; this stands for one of those.
  std::string rewritten = jpegData(96, 64, 3);
  // The cut makes the new bytes as damaged as those of a case that is repaired, so a count of 0
  // can come only from the record.
  rewritten.resize(rewritten.size() / 2);
  image.replaceStreamData(rewritten, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
  EXPECT_EQ(repairDamagedJpegImages(b.pdf(), record), 0);
  EXPECT_EQ(rawBytes(image), rewritten);
  // The counter-check: with a fresh record the same bytes are examined and repaired, so the 0
  // above was not due to the damage going unnoticed.
  EXPECT_EQ(repairDamagedJpegImages(b.pdf(), recordJpegImages(b.pdf())), 1);
}

}  // namespace
}  // namespace pdfopt::test
