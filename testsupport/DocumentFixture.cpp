// Described documents, built with qpdf and padded to an exact size where asked.
#include "DocumentFixture.h"

#include "Files.h"
#include "PdfBuilder.h"

#include <exception>
#include <filesystem>

namespace testsupport {

namespace {

// Starts from an empty document on each call, so writeDocument can call it again with another
// padding and nothing else in the content differs.
std::string build(const DocumentOptions& options, size_t padding) {
  PdfBuilder builder;
  QPDF& pdf = builder.pdf();
  for (int i = 0; i < options.pages; ++i) {
    QPDFObjectHandle page =
        builder.addPage("BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i + 1) + ") Tj ET",
                        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
    const size_t index = static_cast<size_t>(i);
    // The vector may be shorter than the page count: {2} with three pages annotates the first page
    // only.
    const int annotations = index < options.annotationsPerPage.size() ? options.annotationsPerPage[index] : 0;
    if (annotations > 0) {
      QPDFObjectHandle array = QPDFObjectHandle::newArray();
      // The boxes are 20 points wide and start 30 points apart, so they do not overlap: the first
      // spans x 72 to 92, the second 102 to 122.
      for (int a = 0; a < annotations; ++a)
        array.appendItem(pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Text /Rect [" + std::to_string(72 + 30 * a) +
                                    " 600 " + std::to_string(92 + 30 * a) + " 620] /Contents (note) >>")));
      page.replaceKey("/Annots", array);
    }
  }
  QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
  for (const auto& [key, value] : options.info)
    info.replaceKey("/" + key, QPDFObjectHandle::newUnicodeString(value));
  if (!options.keywordList.empty()) {
    QPDFObjectHandle list = QPDFObjectHandle::newArray();
    for (const std::string& keyword : options.keywordList)
      list.appendItem(QPDFObjectHandle::newUnicodeString(keyword));
    // Comes after the loop over info, so the array replaces a "Keywords" string given there.
    info.replaceKey("/Keywords", list);
  }
  pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
  // The stream hangs from the catalog because qpdf writes only objects it can reach from the
  // trailer.
  if (padding > 0) pdf.getRoot().replaceKey("/VindoraxTestPadding", pdf.newStream(std::string(padding, 'x')));

  WriteOptions write;
  // Uncompressed output lets the file grow with the padding; compressed, a run of equal bytes
  // would shrink to almost nothing.
  write.streams = WriteOptions::Streams::Uncompressed;
  switch (options.protection) {
    case Protection::none:
      break;
    case Protection::ownerRestrictsPrinting:
      write.ownerPassword = "owner";
      write.allowPrinting = false;
      break;
    case Protection::userPassword:
      write.userPassword = "secret";
      write.ownerPassword = "owner";
      break;
  }
  return builder.saveToMemory(write);
}

bool fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

}  // namespace

bool writeDocument(const std::string& path, const DocumentOptions& options, std::string* error) {
  std::string bytes;
  try {
    bytes = build(options, 0);
    if (options.exactSize > 0) {
      // The size grows by one byte per padding byte, apart from the digits of the stream length.
      long long padding = 1;
      // Each round corrects the padding by the bytes still missing. If one padding byte gives 1200
      // bytes and 5000 are wanted, the next padding is 3801; the length now has four digits
      // instead of one, so the file has 5003 bytes and the third round, with 3798, meets the size.
      // The limit of eight ends a search that does not settle, and the check after the loop
      // reports it.
      for (int round = 0; round < 8; ++round) {
        bytes = build(options, static_cast<size_t>(padding));
        const long long missing = options.exactSize - static_cast<long long>(bytes.size());
        if (missing == 0) break;
        // missing is negative when the file is too large. Padding stays at 1 or more, since build
        // leaves the stream out at 0.
        if (padding + missing < 1)
          return fail(error, "document too large for " + std::to_string(options.exactSize) + " bytes");
        padding += missing;
      }
      if (static_cast<long long>(bytes.size()) != options.exactSize)
        return fail(error, "document of " + std::to_string(bytes.size()) + " bytes instead of " +
                               std::to_string(options.exactSize));
    }
  } catch (const std::exception& e) {
    return fail(error, std::string("qpdf: ") + e.what());
  }
  // An error here needs no report of its own: if the folder is really absent, writeFile fails
  // next.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  if (!writeFile(path, bytes)) return fail(error, "cannot write " + path);
  return true;
}

}  // namespace testsupport
