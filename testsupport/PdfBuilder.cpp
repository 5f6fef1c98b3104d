// Test PDFs made and written with qpdf.
#include "PdfBuilder.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <sstream>

namespace testsupport {

namespace {

// Has to run before write(). Both write functions go through it, so a file and a memory copy
// follow the same options.
void configure(QPDFWriter& writer, const WriteOptions& options) {
  writer.setStaticID(options.staticId);
  // AES data begins with an initialization vector that qpdf otherwise draws at random, so a fixed
  // ID alone would not make encrypted output repeat.
  if (options.staticId) writer.setStaticAesIV(true);
  switch (options.streams) {
    case WriteOptions::Streams::AsBuilt:
      writer.setCompressStreams(false);
      // Turning compression off is not enough: at its default decode level qpdf would still decode
      // general filters such as Flate.
      writer.setDecodeLevel(qpdf_dl_none);
      break;
    case WriteOptions::Streams::Compressed:
      break;
    case WriteOptions::Streams::Uncompressed:
      writer.setCompressStreams(false);
      writer.setStreamDataMode(qpdf_s_uncompress);
      break;
  }
  if (!options.objectStreams) writer.setObjectStreamMode(qpdf_o_disable);
  // Without an owner password the user password, allowPrinting and encryption have no effect.
  if (options.ownerPassword.empty()) return;
  const char* user = options.userPassword.c_str();
  const char* owner = options.ownerPassword.c_str();
  const qpdf_r3_print_e print = options.allowPrinting ? qpdf_r3p_full : qpdf_r3p_none;
  switch (options.encryption) {
    case WriteOptions::Encryption::Aes256:
      writer.setR6EncryptionParameters(user, owner, true, true, true, true, true, true, print, true);
      break;
    case WriteOptions::Encryption::Aes128:
      // The last two flags encrypt the metadata and select AES; with the final one false, R4 would
      // use RC4.
      writer.setR4EncryptionParametersInsecure(user, owner, true, true, true, true, true, true, print, true,
                                               true);
      break;
    case WriteOptions::Encryption::Rc4:
      writer.setR3EncryptionParametersInsecure(user, owner, true, true, true, true, true, true, print);
      break;
  }
}

}  // namespace

QPDFObjectHandle addStream(QPDF& pdf, const std::string& dictionary, const std::string& data) {
  QPDFObjectHandle stream = pdf.newStream(data);
  // Parsing needs an object, so empty text becomes an empty dictionary.
  QPDFObjectHandle entries = QPDFObjectHandle::parse(&pdf, dictionary.empty() ? "<< >>" : dictionary);
  // The entries are merged into the dictionary the stream already has. The data is stored as
  // given, so it must already be encoded the way a /Filter entry says.
  for (const std::string& key : entries.getKeys()) stream.getDict().replaceKey(key, entries.getKey(key));
  return stream;
}

QPDFObjectHandle addPage(QPDF& pdf, const std::string& content, QPDFObjectHandle resources,
                         const std::string& mediaBox) {
  // The page is made indirect before it is added, so the returned handle is the document's own
  // page and later changes through it, such as the /Annots of a described document, are written.
  QPDFObjectHandle page =
      pdf.makeIndirectObject(QPDFObjectHandle::parse(&pdf, "<< /Type /Page /MediaBox " + mediaBox + " >>"));
  page.replaceKey("/Resources", resources);
  page.replaceKey("/Contents", pdf.newStream(content));
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
  return page;
}

void startDocument(QPDF& pdf, double pageWidth, double pageHeight) {
  pdf.emptyPDF();
  std::ostringstream box;
  box << "[0 0 " << pageWidth << " " << pageHeight << "]";
  // drawImage relies on this /XObject dictionary being there.
  addPage(pdf, "", QPDFObjectHandle::parse("<< /XObject << >> >>"), box.str());
}

QPDFObjectHandle addImage(QPDF& pdf, int width, int height, const std::string& dictionary,
                          const std::string& data, const std::string& filter) {
  QPDFObjectHandle image = addStream(pdf, dictionary, data);
  QPDFObjectHandle dict = image.getDict();
  // Set after the caller's entries, so a /Width in the dictionary text, for example, gives way to
  // the argument.
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
  if (!filter.empty()) dict.replaceKey("/Filter", QPDFObjectHandle::newName(filter));
  return image;
}

void drawImage(QPDF& pdf, QPDFObjectHandle image, double x, double y, double width, double height) {
  // Needs a first page with an /XObject dictionary and a single content stream, as startDocument
  // makes it.
  QPDFObjectHandle page = pdf.getAllPages().at(0);
  QPDFObjectHandle xobjects = page.getKey("/Resources").getKey("/XObject");
  // The count of entries serves as the next number: /Im0 for the first image, /Im1 for the second.
  // Names stay distinct as long as entries are only added this way.
  const std::string name = "/Im" + std::to_string(xobjects.getKeys().size());
  xobjects.replaceKey(name, image);
  QPDFObjectHandle contents = page.getKey("/Contents");
  auto old = contents.getStreamData();
  std::ostringstream s;
  // An image fills the unit square, which cm scales and moves: 200 by 100 points at (50, 60) gives
  // "q 200 0 0 100 50 60 cm /Im0 Do Q". The q and Q keep that matrix from affecting later drawing.
  // Appending puts a later image over earlier ones.
  s << std::string(reinterpret_cast<const char*>(old->getBuffer()), old->getSize()) << "q " << width
    << " 0 0 " << height << " " << x << " " << y << " cm " << name << " Do Q\n";
  // The old content was read decoded, so the new data is stored with neither filter nor decode
  // parameters.
  contents.replaceStreamData(s.str(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
}

void writePdf(QPDF& pdf, const std::string& path, const WriteOptions& options) {
  QPDFWriter writer(pdf, path.c_str());
  configure(writer, options);
  writer.write();
}

std::string writePdfToMemory(QPDF& pdf, const WriteOptions& options) {
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  configure(writer, options);
  writer.write();
  // The buffer is available only after write(). Building the string with an explicit size keeps
  // zero bytes in the data.
  std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

PdfBuilder::PdfBuilder() : m_pdf(std::make_unique<QPDF>()) {
  m_pdf->emptyPDF();
}

QPDFObjectHandle PdfBuilder::object(const std::string& text) {
  return QPDFObjectHandle::parse(m_pdf.get(), text);
}

QPDFObjectHandle PdfBuilder::stream(const std::string& dict, const std::string& data) {
  return addStream(*m_pdf, dict, data);
}

// Samples rise from 0 to 255 across the width, shifted by 40 per component and 1 per row, and wrap
// at 256. With a width of 256, x = 10, c = 1 and y = 5 give 55, while x = 250 gives 295, stored as
// 39. The max() avoids dividing by zero for a width of 1.
QPDFObjectHandle PdfBuilder::image(int width, int height, int components, const std::string& extra) {
  std::string data(static_cast<size_t>(width) * height * components, '\0');
  size_t i = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c)
        data[i++] = static_cast<char>((x * 255 / std::max(1, width - 1) + c * 40 + y) & 0xff);
  std::ostringstream dict;
  dict << "<< /Type /XObject /Subtype /Image /Width " << width << " /Height " << height
       << " /BitsPerComponent 8 /ColorSpace " << (components == 3 ? "/DeviceRGB" : "/DeviceGray") << " "
       << extra << " >>";
  return stream(dict.str(), data);
}

QPDFObjectHandle PdfBuilder::form(const std::string& content, const std::string& extra,
                                  const std::string& bbox) {
  return stream("<< /Type /XObject /Subtype /Form /BBox " + bbox + " " + extra + " >>", content);
}

QPDFObjectHandle PdfBuilder::addPage(const std::string& content, const std::string& resources,
                                     const std::string& mediaBox) {
  // Parsed within the page dictionary, so that resources may be a reference ("5 0 R").
  QPDFObjectHandle resourcesEntry = object("<< /R " + resources + " >>").getKey("/R");
  return testsupport::addPage(*m_pdf, content, resourcesEntry, mediaBox);
}

void PdfBuilder::save(const std::string& path, WriteOptions options) {
  writePdf(*m_pdf, path, options);
}

std::string PdfBuilder::saveToMemory(WriteOptions options) {
  return writePdfToMemory(*m_pdf, options);
}

// Gives text such as "5 0 R" to put into the dictionaries passed to stream, form or addPage. The
// object must be indirect; a direct one has no number to refer to.
std::string PdfBuilder::ref(QPDFObjectHandle object) {
  return std::to_string(object.getObjectID()) + " " + std::to_string(object.getGeneration()) + " R";
}

}  // namespace testsupport
