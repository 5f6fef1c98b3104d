// Small PDFs built in memory with qpdf, for the optimiser's tests.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <memory>
#include <string>

namespace pdfopt::test {

class PdfBuilder {
 public:
  PdfBuilder();

  QPDF& pdf() { return *m_pdf; }

  // Parses a PDF object written as text; "N 0 R" refers to objects made before.
  QPDFObjectHandle object(const std::string& text);
  // A new indirect stream with the given dictionary (text) and data.
  QPDFObjectHandle stream(const std::string& dict, const std::string& data);
  // An 8-bit image XObject with a smooth gradient: 1 component (gray) or 3 (RGB).
  QPDFObjectHandle image(int width, int height, int components = 1, const std::string& extra = "");
  // A form XObject; extra holds further dictionary entries (/Matrix, /Resources ...).
  QPDFObjectHandle form(const std::string& content, const std::string& extra = "",
                        const std::string& bbox = "[0 0 1000 1000]");
  // Appends a page; resources is a dictionary as text.
  QPDFObjectHandle addPage(const std::string& content, const std::string& resources = "<< >>",
                           const std::string& mediaBox = "[0 0 612 792]");

  // Writes the document to path with a plain cross-reference table, streams as built.
  void save(const std::string& path);

  static std::string ref(QPDFObjectHandle object);

 private:
  std::unique_ptr<QPDF> m_pdf;
};

// A fresh temporary folder, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return m_path; }
  std::string file(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// A corpus file's path, or "" when the corpus is not there.
std::string corpusFile(const std::string& name);
// The corpus folder ("" when absent).
std::string corpusDir();

// Runs the qpdf command's --check on path, as a user would (the password goes in through a file,
// never on the command line). Returns "" when qpdf reports neither errors nor warnings, else its
// exit status and output.
std::string qpdfCheckCommand(const std::string& path, const std::string& password = "");

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& data);
long long fileSize(const std::string& path);

}  // namespace pdfopt::test
