// Seed documents: text with standard and embedded fonts, raw, Flate and JPEG images with masks and
// palettes, forms and annotations, inline images, metadata, outlines, object streams.
#include "FuzzSeeds.h"

#include <PdfBuilder.h>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_DCT.hh>
#include <qpdf/QPDFWriter.hh>

#include <fstream>
#include <sstream>

namespace pdfopt::fuzz {
namespace {

using testsupport::PdfBuilder;

// A font given by name alone, without descriptor or font file; the seeds paste it directly into
// their resource dictionaries.
const char* kStandardFont =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
// A font file that may be absent on the machine; embeddedFontDocument then yields nothing and its
// seed is left out.
const char* kSmallOpenTypeFont = "/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf";

// Turns a built document into the bytes of a file, in memory. With compress on, streams that have
// no filter are Flate-compressed, while decode level none leaves existing filters alone, so the
// JPEG stays a JPEG.
std::string written(QPDF& pdf, qpdf_object_stream_e objectStreams, bool compress) {
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  // A fixed file identifier in place of one made from the time, so that it does not differ from
  // run to run.
  writer.setStaticID(true);
  writer.setObjectStreamMode(objectStreams);
  writer.setCompressStreams(compress);
  writer.setDecodeLevel(qpdf_dl_none);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  // The bytes are copied out, as the buffer goes away with its shared pointer.
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// Encodes an RGB test picture as JPEG: red grows with the column, green with the row, and blue
// jumps from pixel to pixel. At width 64, pixel 65 is column 1 of row 1 and gets red 4, green 5
// and blue 455 & 255 = 199. At 64 by 48 red ends at 252 and green at 235; larger sizes would wrap
// around.
std::string jpegOf(int width, int height) {
  std::string pixels(static_cast<size_t>(width) * height * 3, '\0');
  for (int i = 0; i < width * height; ++i) {
    pixels[3 * i] = static_cast<char>(i % width * 4);
    pixels[3 * i + 1] = static_cast<char>(i / width * 5);
    pixels[3 * i + 2] = static_cast<char>((i * 7) & 0xff);
  }
  Pl_Buffer out("jpeg");
  Pl_DCT dct("dct", &out, static_cast<JDIMENSION>(width), static_cast<JDIMENSION>(height), 3, JCS_RGB);
  dct.write(reinterpret_cast<const unsigned char*>(pixels.data()), pixels.size());
  // finish completes the JPEG and passes it on to the buffer, which can be read only after that.
  dct.finish();
  auto buffer = out.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

std::string textDocument(bool objectStreams) {
  PdfBuilder b;
  for (int page = 0; page < 2; ++page) {
    // TL sets a line step of 14 and each ' operator moves down before it shows its text, so the
    // twelve lines run from y 706 to 552.
    std::string content = "BT /F1 11 Tf 72 720 Td 14 TL\n";
    for (int line = 0; line < 12; ++line)
      content +=
          "(Line " + std::to_string(line) + " of page " + std::to_string(page + 1) + ": text stays text) '\n";
    content += "ET 0 0 1 RG 72 100 m 540 100 l S\n";
    b.addPage(content, std::string("<< /Font << /F1 ") + kStandardFont + " >> >>");
  }
  // The flag switches object streams and compression together: with false the page content stays
  // readable in the file, with true it is compressed and the objects are packed.
  return written(b.pdf(), objectStreams ? qpdf_o_generate : qpdf_o_disable, objectStreams);
}

std::string imageDocument() {
  PdfBuilder b;
  auto rgb = b.image(48, 32, 3);
  auto gray = b.image(40, 40, 1);
  auto mask = b.image(48, 32, 1);
  rgb.getDict().replaceKey("/SMask", mask);
  // Eight pixels of 4 bits make 4 bytes a row, hence 32 bytes for 8 rows. Each byte 0x12 holds the
  // palette indices 1 and 2, both within the highest index of 3.
  auto indexed = b.stream(
      "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 4"
      " /ColorSpace [/Indexed /DeviceRGB 3 <ff000000ff000000ffffffff>] >>",
      std::string(32, '\x12'));
  // A row of 32 one-bit pixels takes 4 bytes, so 16 rows need 64. The Decode array swaps black and
  // white.
  auto bitonal = b.stream(
      "<< /Type /XObject /Subtype /Image /Width 32 /Height 16 /BitsPerComponent 1"
      " /ColorSpace /DeviceGray /Decode [1 0] >>",
      std::string(64, '\x5a'));
  // The size in the dictionary must agree with the size passed to jpegOf.
  auto jpeg = b.stream(
      "<< /Type /XObject /Subtype /Image /Width 64 /Height 48 /BitsPerComponent 8"
      " /ColorSpace /DeviceRGB /Filter /DCTDecode >>",
      jpegOf(64, 48));
  std::ostringstream resources;
  resources << "<< /XObject << /Im0 " << PdfBuilder::ref(rgb) << " /Im1 " << PdfBuilder::ref(gray) << " /Im2 "
            << PdfBuilder::ref(indexed) << " /Im3 " << PdfBuilder::ref(bitonal) << " /Im4 "
            << PdfBuilder::ref(jpeg) << " >> >>";
  // The JPEG is drawn from x 30 to 430 under a clip from x 50 to 300, so only 250 of its 400
  // points of width show. The clip's negative height makes it run down from y 450 to 150, the full
  // height of the image.
  b.addPage(
      "q 300 0 0 200 20 500 cm /Im0 Do Q q 0 0 1 rg 50 50 200 200 re f Q q 100 0 0 100 350 500 cm /Im1 Do Q"
      " q 1 0 0 1 0 0 cm 50 450 250 -300 re W n 400 0 0 300 30 150 cm /Im4 Do Q"
      " q 64 0 0 64 400 300 cm /Im2 Do Q q 128 0 0 64 400 200 cm /Im3 Do Q",
      resources.str());
  return written(b.pdf(), qpdf_o_disable, true);
}

std::string formsDocument() {
  PdfBuilder b;
  auto appearance =
      b.form("0 0 1 rg 0 0 100 20 re f BT /F1 10 Tf 2 5 Td (Yes) Tj ET",
             std::string("/Resources << /Font << /F1 ") + kStandardFont + " >> >>", "[0 0 100 20]");
  // This image is reachable only through the form's own resources, not through those of the page.
  auto nested = b.form("q 50 0 0 50 0 0 cm /Im0 Do Q",
                       "/Resources << /XObject << /Im0 " + PdfBuilder::ref(b.image(16, 16, 3)) + " >> >>",
                       "[0 0 50 50]");
  auto page = b.addPage("q 1 0 0 1 100 600 cm /Fm0 Do Q BT /F1 12 Tf 72 700 Td (A form) Tj ET",
                        std::string("<< /XObject << /Fm0 ") + PdfBuilder::ref(nested) + " >> /Font << /F1 " +
                            kStandardFont + " >> >>");
  // The field must be an indirect object, because the page's annotations and the form's field list
  // both refer to this same one.
  auto field = b.pdf().makeIndirectObject(b.object(
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Yes) /Rect [72 500 172 520] /F 4 /AP << /N " +
      PdfBuilder::ref(appearance) + " >> >>"));
  auto link =
      b.pdf().makeIndirectObject(b.object("<< /Type /Annot /Subtype /Link /Rect [72 690 200 710] /A << /S "
                                          "/URI /URI (https://example.org) >> >>"));
  // This annotation has no appearance stream, unlike the form field above.
  auto note = b.pdf().makeIndirectObject(
      b.object("<< /Type /Annot /Subtype /Square /Rect [300 300 400 400] /C [1 0 0] /Contents (note) >>"));
  page.replaceKey("/Annots", b.object("[" + PdfBuilder::ref(field) + " " + PdfBuilder::ref(link) + " " +
                                      PdfBuilder::ref(note) + "]"));
  QPDFObjectHandle root = b.pdf().getRoot();
  root.replaceKey("/AcroForm",
                  b.object("<< /Fields [" + PdfBuilder::ref(field) + "] /NeedAppearances false >>"));
  auto metadata =
      b.stream("<< /Type /Metadata /Subtype /XML >>",
               "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
               "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
               "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt><rdf:li "
               "xml:lang='x-default'>Forms</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF>"
               "</x:xmpmeta><?xpacket end='w'?>");
  root.replaceKey("/Metadata", metadata);
  auto outline =
      b.pdf().makeIndirectObject(b.object("<< /Title (Start) /Dest [" + PdfBuilder::ref(page) + " /Fit] >>"));
  auto outlines = b.pdf().makeIndirectObject(b.object("<< /Type /Outlines /Count 1 >>"));
  // The only outline entry is both first and last, and its parent points back to the root. The
  // loop can be closed only after both objects exist, so these keys are added afterwards.
  outlines.replaceKey("/First", outline);
  outlines.replaceKey("/Last", outline);
  outline.replaceKey("/Parent", outlines);
  root.replaceKey("/Outlines", outlines);
  root.replaceKey("/StructTreeRoot", b.pdf().makeIndirectObject(b.object("<< /Type /StructTreeRoot >>")));
  page.replaceKey("/PieceInfo", b.object("<< /App << /LastModified (D:20200101) /Private (x) >> >>"));
  // Generated object streams pack the many small dictionaries of this seed into compressed
  // streams.
  return written(b.pdf(), qpdf_o_generate, true);
}

std::string inlineImageDocument() {
  PdfBuilder b;
  // The data length follows from the inline dictionary: 12 by 4 pixels of three bytes are 144
  // bytes, and the gray image below needs 120 * 80 = 9600. Neither filler byte can spell the EI
  // that ends the image.
  std::string small(12 * 4 * 3, '\x40');
  std::string large(120 * 80, '\x80');
  b.addPage("q 120 0 0 40 72 600 cm BI /W 12 /H 4 /BPC 8 /CS /RGB ID " + small +
            " EI Q q 240 0 0 160 72 300 cm BI /W 120 /H 80 /BPC 8 /CS /G ID " + large + " EI Q");
  return written(b.pdf(), qpdf_o_disable, false);
}

std::string embeddedFontDocument() {
  std::ifstream in(kSmallOpenTypeFont, std::ios::binary);
  const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An unreadable or missing font file gives an empty program, and the empty result tells
  // seedDocuments to skip this seed.
  if (program.empty()) return {};
  PdfBuilder b;
  auto file = b.stream("<< /Subtype /OpenType >>", program);
  auto descriptor = b.pdf().makeIndirectObject(
      b.object("<< /Type /FontDescriptor /FontName /StandardSymbolsPS /Flags 4 /FontBBox [0 -200 1000 900]"
               " /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>"));
  descriptor.replaceKey("/FontFile3", file);
  auto font = b.pdf().makeIndirectObject(
      b.object("<< /Type /Font /Subtype /Type1 /BaseFont /StandardSymbolsPS /FirstChar 32 /LastChar 126 >>"));
  font.replaceKey("/FontDescriptor", descriptor);
  // The page uses the embedded font and the standard one side by side.
  b.addPage("BT /F1 24 Tf 72 700 Td (abcdefg ABC 123) Tj ET BT /F2 12 Tf 72 650 Td (standard) Tj ET",
            "<< /Font << /F1 " + PdfBuilder::ref(font) + " /F2 " + kStandardFont + " >> >>");
  return written(b.pdf(), qpdf_o_disable, true);
}

}  // namespace

// Builds all seeds anew on each call, as pairs of file name and content. The driver uses the names
// when it writes the seeds to a folder; for fuzzing it takes only the contents and runs them in
// this order before any mutation.
std::vector<std::pair<std::string, std::string>> seedDocuments() {
  std::vector<std::pair<std::string, std::string>> seeds = {
      {"text.pdf", textDocument(false)},
      {"text-object-streams.pdf", textDocument(true)},
      {"images.pdf", imageDocument()},
      {"forms-annotations-metadata.pdf", formsDocument()},
      {"inline-images.pdf", inlineImageDocument()},
  };
  std::string font = embeddedFontDocument();
  if (!font.empty()) seeds.emplace_back("embedded-font.pdf", std::move(font));
  return seeds;
}

}  // namespace pdfopt::fuzz
