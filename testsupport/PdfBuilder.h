// The one builder of test PDFs: small documents made in memory with qpdf, written to a file or
// to memory. Layers describe their fixtures with it.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <memory>
#include <string>

namespace testsupport {

// How a document is written.
struct WriteOptions {
  enum class Streams {
    AsBuilt,       // data as the test made it: nothing compressed or decoded
    Compressed,    // qpdf's default: uncompressed streams compressed, general filters redone
    Uncompressed,  // every stream written decoded
  };
  Streams streams = Streams::Compressed;
  bool objectStreams = true;  // false: no object streams
  bool staticId = true;       // the same bytes on every run (fixed ID and AES IV)
  // A non-empty owner password encrypts, with the user password (which may be empty).
  enum class Encryption { Aes256, Aes128, Rc4 };  // R6, R4 and R3 of the standard security handler
  Encryption encryption = Encryption::Aes256;
  std::string userPassword;
  std::string ownerPassword;
  bool allowPrinting = true;
};

// Adds an indirect stream with the given data and dictionary entries (PDF syntax, "<< ... >>").
QPDFObjectHandle addStream(QPDF& pdf, const std::string& dictionary, const std::string& data);
// Appends a page with this content and resources to the document.
QPDFObjectHandle addPage(QPDF& pdf, const std::string& content, QPDFObjectHandle resources,
                         const std::string& mediaBox = "[0 0 612 792]");

// A new document (into pdf) with one empty page of the given size in points, with an empty
// /XObject dictionary in its resources.
void startDocument(QPDF& pdf, double pageWidth = 612, double pageHeight = 792);
// An image XObject with the given dictionary entries (/Type, /Subtype, /Width and /Height added).
QPDFObjectHandle addImage(QPDF& pdf, int width, int height, const std::string& dictionary,
                          const std::string& data, const std::string& filter = "");
// Draws the image on the first page at (x, y) with the given size in points, as /Im<n>.
void drawImage(QPDF& pdf, QPDFObjectHandle image, double x, double y, double width, double height);

void writePdf(QPDF& pdf, const std::string& path, const WriteOptions& options = {});
std::string writePdfToMemory(QPDF& pdf, const WriteOptions& options = {});

// A document being built.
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

  // Writes the document with streams as built (tests see exactly the filters and sizes they
  // made), unless options say otherwise.
  void save(const std::string& path, WriteOptions options = asBuilt());
  std::string saveToMemory(WriteOptions options = asBuilt());

  static std::string ref(QPDFObjectHandle object);
  static WriteOptions asBuilt() {
    WriteOptions options;
    options.streams = WriteOptions::Streams::AsBuilt;
    return options;
  }

 private:
  std::unique_ptr<QPDF> m_pdf;
};

}  // namespace testsupport
