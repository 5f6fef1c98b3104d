// Fixture PDFs with embedded system fonts, written with qpdf.
#include "FontFixtures.h"

#include "content/ContentData.h"
#include "content/ContentResources.h"
#include "fonts/FontUsage.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <hb.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fonttest {

namespace {

// Builds small PDFs in memory with qpdf around real font files, and inspects saved files through
// command-line tools. A Fixture owns the document and a directory: fonts and pages are added to
// it, then save() writes the result. The font builders measure and map glyphs with HarfBuzz
// through Face, so the dictionaries agree with the embedded program. The checking functions
// collect a tool's standard output as a string, which starts with "FAILED: " when the command
// exits with an error.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  if (pclose(pipe) != 0) out = "FAILED: " + out;
  return out;
}

// Owns three HarfBuzz handles, each built on the one before and released in reverse order.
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
  int width(uint32_t glyph) const {
    // Scales the advance to the 1000 units per em of PDF widths and cuts off the fraction: 1139 at
    // 2048 units per em gives 556.
    return int(hb_font_get_glyph_h_advance(font, glyph) * 1000 / int(hb_face_get_upem(face)));
  }
  // Gives 0, the .notdef glyph, for a character the font does not map.
  uint32_t glyph(uint32_t unicode) const {
    hb_codepoint_t g = 0;
    hb_font_get_nominal_glyph(font, unicode, &g);
    return g;
  }
  // The tag must have four characters, hence the trailing space in "CFF ". The bytes are copied
  // before the blob is released; a missing table gives an empty string.
  std::string table(const char* tag) const {
    hb_blob_t* t = hb_face_reference_table(face, hb_tag_from_string(tag, 4));
    unsigned len = 0;
    const char* d = hb_blob_get_data(t, &len);
    std::string out(d ? d : "", len);
    hb_blob_destroy(t);
    return out;
  }
};

// The characters 32 to 126 in code order. simpleFont writes one width for each, so the list has to
// match its /FirstChar and /LastChar.
const char* kWinAnsiLatin =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

}  // namespace

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// mkdtemp fills in the pattern in place, and the result is copied into the returned string. If no
// directory can be made, /tmp itself is used.
std::string tempDir() {
  char pattern[] = "/tmp/fonts-test-XXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir ? dir : "/tmp";
}

Fixture::Fixture() : m_pdf(std::make_unique<QPDF>()), m_dir(tempDir()) {
  m_pdf->emptyPDF();
}

// The entries of `dict`, a dictionary in PDF syntax, are merged into the dictionary the new stream
// already has.
QPDFObjectHandle Fixture::stream(const std::string& data, const std::string& dict) {
  QPDFObjectHandle s = QPDFObjectHandle::newStream(m_pdf.get(), data);
  QPDFObjectHandle d = QPDFObjectHandle::parse(dict);
  for (auto& [key, value] : d.ditems()) s.getDict().replaceKey(key, value);
  return s;
}

QPDFObjectHandle Fixture::addPage(const std::string& content, QPDFObjectHandle resources) {
  QPDFObjectHandle page =
      m_pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 400 200] >>"));
  page.replaceKey("/Contents", stream(content));
  page.replaceKey("/Resources", resources);
  // false appends the page after the existing ones.
  QPDFPageDocumentHelper(*m_pdf).addPage(QPDFPageObjectHelper(page), false);
  return page;
}

// Embeds the font as a simple font in one of three forms: the whole file as TrueType, the whole
// file as OpenType, or its CFF table alone. The form decides the descriptor key and the font's
// /Subtype.
QPDFObjectHandle Fixture::simpleFont(const std::string& fontPath, Program program,
                                     const std::string& baseFont, const std::string& extra) {
  Face face(fontPath);
  std::string widths = "[";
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
    file = stream(face.table("CFF "), "<< /Subtype /Type1C >>");
    key = "/FontFile3";
  }
  QPDFObjectHandle descriptor = m_pdf->makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /FontDescriptor /FontName /" + baseFont +
      " /Flags 32 /FontBBox [-200 -250 1300 950] /ItalicAngle 0 /Ascent 900 /Descent -250"
      " /CapHeight 700 /StemV 80 >>"));
  descriptor.replaceKey(key, file);
  QPDFObjectHandle font = m_pdf->makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype " + std::string(program == Program::TrueType ? "/TrueType" : "/Type1") +
      " /BaseFont /" + baseFont + " /FirstChar 32 /LastChar 126 /Widths " + widths +
      " /Encoding /WinAnsiEncoding >>"));
  // Entries in `extra` replace those set above, /Encoding for example, but not /FontDescriptor,
  // which is set afterwards.
  if (!extra.empty())
    for (auto& [key, value] : QPDFObjectHandle::parse("<< " + extra + " >>").ditems())
      font.replaceKey(key, value);
  font.replaceKey("/FontDescriptor", descriptor);
  return font;
}

// Makes a Type 0 font whose two-byte codes are glyph ids, so page content needs strings from
// glyphString with the same font file. Every glyph gets the default width of 600.
QPDFObjectHandle Fixture::identityFont(const std::string& fontPath, const std::string& baseFont) {
  const std::string bytes = readFile(fontPath);
  QPDFObjectHandle file = stream(bytes, "<< /Length1 " + std::to_string(bytes.size()) + " >>");
  QPDFObjectHandle descriptor = m_pdf->makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /FontDescriptor /FontName /" + baseFont +
      " /Flags 32 /FontBBox [-1000 -400 2000 1200] /ItalicAngle 0 /Ascent 900 /Descent -250"
      " /CapHeight 700 /StemV 80 >>"));
  descriptor.replaceKey("/FontFile2", file);
  QPDFObjectHandle cidFont = m_pdf->makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + baseFont +
                              " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                              " /CIDToGIDMap /Identity /DW 600 >>"));
  cidFont.replaceKey("/FontDescriptor", descriptor);
  // A ToUnicode map so that text extraction can be compared.
  Face face(fontPath);
  std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
  std::string entries;
  int count = 0;
  for (uint32_t u = 32; u < 0x500; ++u) {
    const uint32_t g = face.glyph(u);
    if (!g) continue;
    char line[64];
    std::snprintf(line, sizeof line, "<%04X> <%04X>\n", g, u);
    entries += line;
    // A bfchar block may hold at most 100 entries, so 250 mappings become blocks of 100, 100 and
    // 50, the last written after the loop.
    if (++count == 100) {
      cmap += "100 beginbfchar\n" + entries + "endbfchar\n";
      entries.clear();
      count = 0;
    }
  }
  if (count) cmap += std::to_string(count) + " beginbfchar\n" + entries + "endbfchar\n";
  cmap += "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  QPDFObjectHandle font = m_pdf->makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type0 /BaseFont /" + baseFont + " /Encoding /Identity-H >>"));
  font.replaceKey("/DescendantFonts", QPDFObjectHandle::newArray({cidFont}));
  font.replaceKey("/ToUnicode", stream(cmap));
  return font;
}

// Each byte of `text` is taken as one character code and becomes four hex digits: glyphs 36 and 37
// give <00240025>.
std::string Fixture::glyphString(const std::string& fontPath, const std::string& text) {
  Face face(fontPath);
  std::string hex = "<";
  for (unsigned char c : text) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", face.glyph(c));
    hex += buf;
  }
  return hex + ">";
}

std::string Fixture::save(const std::string& name) {
  const std::string path = m_dir + "/" + name;
  QPDFWriter w(*m_pdf, path.c_str());
  // A fixed document ID keeps the output from differing between runs.
  w.setStaticID(true);
  w.write();
  return path;
}

bool qpdfCheckPasses(const std::string& path) {
  // "ok" is printed only if qpdf exits with 0, so a file with mere warnings does not pass either.
  return run("qpdf --check '" + path + "' >/dev/null 2>&1 && echo ok").find("ok") == 0;
}

std::string extractText(const std::string& path) {
  return run("pdftotext -q '" + path + "' -");
}

// Without an output name pdftoppm writes the image to standard output. Pages count from 1, and the
// string holds binary data.
std::string renderPage(const std::string& path, int page, int dpi) {
  const std::string p = std::to_string(page);
  return run("pdftoppm -q -gray -r " + std::to_string(dpi) + " -f " + p + " -l " + p + " '" + path + "'");
}

// Looks at the first font program only; empty if there is none or its data cannot be read.
std::string programBytes(QPDFObjectHandle font) {
  auto programs = pdfopt::fontPrograms(font);
  std::string data;
  if (programs.empty() || !pdfopt::streamData(programs.front(), data)) return {};
  return data;
}

}  // namespace fonttest
