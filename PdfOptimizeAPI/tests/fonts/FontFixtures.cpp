// Fixture PDFs with embedded system fonts, written with qpdf.
#include "FontFixtures.h"

#include "content/ContentData.h"
#include "content/ContentResources.h"
#include "fonts/FontUsage.h"

#include <Programs.h>

#include <hb.h>

#include <cstdio>

namespace fonttest {

namespace {

// What the program printed; "FAILED: " first when it did not succeed.
std::string run(const std::vector<std::string>& arguments) {
  // A failure is folded into the returned text, so callers compare one string and have to look for
  // the prefix themselves.
  testsupport::ProgramRun r = testsupport::runProgram(arguments);
  return r.status == 0 ? r.output : "FAILED: " + r.output;
}

// Holds a font file as three HarfBuzz objects, where the face is made from the blob and the font
// from the face. The instance owns one reference to each, so keep it as a local and do not copy
// it: a copy's destructor would release the same references again.
struct Face {
  hb_blob_t* blob;
  hb_face_t* face;
  hb_font_t* font;
  explicit Face(const std::string& path) {
    blob = hb_blob_create_from_file(path.c_str());
    face = hb_face_create(blob, 0);
    font = hb_font_create(face);
  }
  ~Face() {
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
  // A fresh HarfBuzz font is scaled to its units per em, so the advance arrives in font units and
  // is rescaled to the 1000 per em that PDF widths use. With 2048 units per em an advance of 1024
  // gives 500. The division drops any fraction.
  int width(uint32_t glyph) const {
    return int(hb_font_get_glyph_h_advance(font, glyph) * 1000 / int(hb_face_get_upem(face)));
  }
  // A character without a mapping leaves g at 0, the .notdef glyph, which identityFont takes as
  // "not in the font".
  uint32_t glyph(uint32_t unicode) const {
    hb_codepoint_t g = 0;
    hb_font_get_nominal_glyph(font, unicode, &g);
    return g;
  }
  // The tag must have four characters, padding included, as in "CFF ". The bytes are copied before
  // the blob reference is released, because the data pointer is not valid beyond it. A face
  // without the table gives an empty string.
  std::string table(const char* tag) const {
    hb_blob_t* t = hb_face_reference_table(face, hb_tag_from_string(tag, 4));
    unsigned len = 0;
    const char* d = hb_blob_get_data(t, &len);
    std::string out(d ? d : "", len);
    hb_blob_destroy(t);
    return out;
  }
};

// The 95 printable ASCII characters in code order, 32 to 126. simpleFont writes one width for
// each, so the order and count must match its /FirstChar and /LastChar.
const char* kWinAnsiLatin =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

}  // namespace

QPDFObjectHandle Fixture::stream(const std::string& data, const std::string& dict) {
  return m_builder.stream(dict, data);
}

QPDFObjectHandle Fixture::addPage(const std::string& content, QPDFObjectHandle resources) {
  return testsupport::addPage(pdf(), content, resources, "[0 0 400 200]");
}

QPDFObjectHandle Fixture::simpleFont(const std::string& fontPath, Program program,
                                     const std::string& baseFont, const std::string& extra) {
  Face face(fontPath);
  std::string widths = "[";
  // ASCII codes equal their Unicode values, so each byte can go straight to the character lookup.
  for (const char* c = kWinAnsiLatin; *c; ++c)
    widths += " " + std::to_string(face.width(face.glyph(uint8_t(*c))));
  widths += " ]";
  QPDFObjectHandle file;
  std::string key = "/FontFile2";
  if (program == Program::TrueType) {
    const std::string bytes = readFile(fontPath);
    file = stream(bytes, "<< /Length1 " + std::to_string(bytes.size()) + " >>");
  } else if (program == Program::OpenTypeCff) {
    file = stream(readFile(fontPath), "<< /Subtype /OpenType >>");
    key = "/FontFile3";
  } else {
    // The bare program is the CFF table alone, lifted out of the OpenType file without its
    // wrapper.
    file = stream(face.table("CFF "), "<< /Subtype /Type1C >>");
    key = "/FontFile3";
  }
  QPDFObjectHandle descriptor = pdf().makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /FontDescriptor /FontName /" + baseFont +
      " /Flags 32 /FontBBox [-200 -250 1300 950] /ItalicAngle 0 /Ascent 900 /Descent -250"
      " /CapHeight 700 /StemV 80 >>"));
  // Streams and other indirect objects are attached by handle after parsing, since the parsed text
  // has no document to resolve references in.
  descriptor.replaceKey(key, file);
  QPDFObjectHandle font = pdf().makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype " + std::string(program == Program::TrueType ? "/TrueType" : "/Type1") +
      " /BaseFont /" + baseFont + " /FirstChar 32 /LastChar 126 /Widths " + widths +
      " /Encoding /WinAnsiEncoding >>"));
  // Entries in extra are applied over the defaults, so an /Encoding given there replaces
  // WinAnsiEncoding. The descriptor is set afterwards and therefore wins over one in extra.
  if (!extra.empty())
    for (auto& [name, value] : QPDFObjectHandle::parse("<< " + extra + " >>").ditems())
      font.replaceKey(name, value);
  font.replaceKey("/FontDescriptor", descriptor);
  return font;
}

QPDFObjectHandle Fixture::identityFont(const std::string& fontPath, const std::string& baseFont) {
  const std::string bytes = readFile(fontPath);
  QPDFObjectHandle file = stream(bytes, "<< /Length1 " + std::to_string(bytes.size()) + " >>");
  QPDFObjectHandle descriptor = pdf().makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /FontDescriptor /FontName /" + baseFont +
      " /Flags 32 /FontBBox [-1000 -400 2000 1200] /ItalicAngle 0 /Ascent 900 /Descent -250"
      " /CapHeight 700 /StemV 80 >>"));
  descriptor.replaceKey("/FontFile2", file);
  QPDFObjectHandle cidFont = pdf().makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + baseFont +
                              " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                              " /CIDToGIDMap /Identity /DW 600 >>"));
  cidFont.replaceKey("/FontDescriptor", descriptor);
  // A ToUnicode map so that text extraction can be compared.
  Face face(fontPath);
  std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
  // A bfchar section states its entry count first and may hold at most 100 entries, so lines are
  // gathered here and written out once their number is known. With 250 mapped characters the map
  // gets sections of 100, 100 and 50.
  std::string entries;
  int count = 0;
  for (uint32_t u = 32; u < 0x500; ++u) {
    // The map runs from glyph id to character because the codes of an Identity-H font are glyph
    // ids here.
    const uint32_t g = face.glyph(u);
    if (!g) continue;
    char line[64];
    std::snprintf(line, sizeof line, "<%04X> <%04X>\n", g, u);
    entries += line;
    if (++count == 100) {
      cmap += "100 beginbfchar\n" + entries + "endbfchar\n";
      entries.clear();
      count = 0;
    }
  }
  if (count) cmap += std::to_string(count) + " beginbfchar\n" + entries + "endbfchar\n";
  cmap += "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  QPDFObjectHandle font = pdf().makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type0 /BaseFont /" + baseFont + " /Encoding /Identity-H >>"));
  font.replaceKey("/DescendantFonts", QPDFObjectHandle::newArray({cidFont}));
  font.replaceKey("/ToUnicode", stream(cmap));
  return font;
}

std::string Fixture::glyphString(const std::string& fontPath, const std::string& text) {
  Face face(fontPath);
  std::string hex = "<";
  // Each byte is looked up as one character, so text should be plain ASCII. A glyph id of 43 is
  // written as 002B, the two-byte code that Identity-H expects.
  for (unsigned char c : text) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", face.glyph(c));
    hex += buf;
  }
  return hex + ">";
}

std::string Fixture::save(const std::string& name) {
  const std::string path = m_dir.path(name);
  testsupport::writePdf(pdf(), path);
  return path;
}

bool qpdfCheckPasses(const std::string& path) {
  return testsupport::qpdfCheckReport(path).empty();
}

std::string extractText(const std::string& path) {
  return run({"pdftotext", "-q", path, "-"});
}

std::string renderPage(const std::string& path, int page, int dpi) {
  const std::string p = std::to_string(page);
  // Without an output name pdftoppm writes the image to standard output, which becomes the
  // returned string. Giving the same page as first and last limits it to one image.
  return run({"pdftoppm", "-q", "-gray", "-r", std::to_string(dpi), "-f", p, "-l", p, path});
}

std::string programBytes(QPDFObjectHandle font) {
  auto programs = pdfopt::fontPrograms(font);
  std::string data;
  // Only the first program is read. A font without one, or whose stream cannot be decoded, gives
  // an empty string.
  if (programs.empty() || !pdfopt::streamData(programs.front(), data)) return {};
  return data;
}

}  // namespace fonttest
