// Small PDFs built at test time around system fonts, and ways to look at the results.
#pragma once

#include <Files.h>
#include <PdfBuilder.h>
#include <TempDir.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <memory>
#include <string>
#include <vector>

namespace fonttest {

inline const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

using testsupport::readFile;

// A one-page document whose page content is `content` with resources `resources` (a
// dictionary in PDF syntax whose indirect objects are made by the callers below), saved into a
// private folder that goes with the fixture.
class Fixture {
 public:
  QPDF& pdf() { return m_builder.pdf(); }
  QPDFObjectHandle addPage(const std::string& content, QPDFObjectHandle resources);
  QPDFObjectHandle stream(const std::string& data, const std::string& dict = "<<>>");

  // A simple WinAnsi font over a program: TrueType (FontFile2) or, with cff, a Type 1
  // font over an OpenType (FontFile3 /OpenType) or bare CFF (FontFile3 /Type1C) program.
  enum class Program { TrueType, OpenTypeCff, BareCff };
  QPDFObjectHandle simpleFont(const std::string& fontPath, Program program, const std::string& baseFont,
                              const std::string& extra = "");
  // A Type0 Identity-H font over a CIDFontType2 with CIDToGIDMap Identity; codes are glyph ids.
  QPDFObjectHandle identityFont(const std::string& fontPath, const std::string& baseFont);
  // The Identity-H string that shows text with identityFont's program.
  static std::string glyphString(const std::string& fontPath, const std::string& text);

  // Writes the document (deterministic IDs) and returns its path.
  std::string save(const std::string& name);
  // A path in the fixture's folder.
  std::string path(const std::string& name) const { return m_dir.path(name); }

 private:
  testsupport::PdfBuilder m_builder;
  testsupport::TempDir m_dir;
};

// Helpers over written files (the programs run without a shell).
bool qpdfCheckPasses(const std::string& path);
std::string extractText(const std::string& path);
std::string renderPage(const std::string& path, int page = 1, int dpi = 72);
std::string programBytes(QPDFObjectHandle font);  // the decoded program of a font dictionary

}  // namespace fonttest
