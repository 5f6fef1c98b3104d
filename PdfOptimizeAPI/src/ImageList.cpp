// Formatting of the image list; numbers never depend on the process's locale.
#include "ImageList.h"

#include "FileOutput.h"
#include "ImageFacts.h"
#include "Job.h"

#include <fcntl.h>
#include <unistd.h>

#include <qpdf/Pl_Count.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace pdfopt {
namespace {

// Keeps a field inside its column: printable ASCII without commas.
std::string field(const std::string& text) {
  // A dash keeps an empty value visible as a column.
  if (text.empty()) return "-";
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    // Replaced one for one, so the length stays the same: "Spot 1,A" becomes "Spot_1_A".
    out += (u < 0x21 || u > 0x7e || c == ',') ? '_' : c;
  }
  return out;
}

std::string oneDecimal(double value) {
  char buffer[64];
  // to_chars ignores the locale, so the decimal sign stays a point and cannot be read as a column
  // separator. A value too long for the buffer gives "0.0".
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
  return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0.0");
}

long long rawLength(QPDFObjectHandle stream) {
  Pl_Discard discard;
  Pl_Count count("image bytes", &discard);
  try {
    // With no decoding asked for, this counts the bytes as stored, and Pl_Discard drops them so
    // that a large image is not collected in memory.
    stream.pipeStreamData(&count, 0, qpdf_dl_none);
  } catch (std::exception&) {
    // Marks a stream that cannot be read; the list shows it as a dash and goes on.
    return -1;
  }
  return count.getCount();
}

}  // namespace

std::vector<const ImageUse*> usesInDrawingOrder(const ImageUseMap& uses) {
  std::vector<const ImageUse*> ordered;
  // Uses without a page are left out. The pointers refer to entries of uses, so the map must
  // outlive the result and keep those entries.
  for (auto& [og, use] : uses)
    if (use.firstPage > 0) ordered.push_back(&use);
  std::stable_sort(ordered.begin(), ordered.end(), [](const ImageUse* a, const ImageUse* b) {
    if (a->firstPage != b->firstPage) return a->firstPage < b->firstPage;
    // A mask comes right after the image it belongs to.
    if (a->useOrder != b->useOrder) return a->useOrder < b->useOrder;
    return !a->isSoftMask && b->isSoftMask;
  });
  return ordered;
}

std::string imageListText(QPDF& pdf, const ImageUseMap& uses) {
  std::string text = "page,object,kind,width,height,bpc,dpi,colorspace,filter,bytes\n";
  for (const ImageUse* use : usesInDrawingOrder(uses)) {
    auto image = pdf.getObjectByObjGen(use->image);
    if (!image.isStream()) continue;
    ImageFacts facts = imageFacts(image, *use, pdf);
    std::string filters;
    for (auto& f : facts.filters) filters += (filters.empty() ? "" : "+") + f;
    long long bytes = rawLength(image);
    // Object and generation number share one column with a space between, so a row can begin "3,12
    // 0,color,".
    text += std::to_string(use->firstPage) + ',' + std::to_string(use->image.getObj()) + ' ' +
            std::to_string(use->image.getGen()) + ',' + field(facts.kind) + ',' +
            std::to_string(use->pixelWidth) + ',' + std::to_string(use->pixelHeight) + ',' +
            (facts.bitsPerComponent > 0 ? std::to_string(facts.bitsPerComponent) : "-") + ',' +
            oneDecimal(use->effectiveDpi) + ',' + field(facts.colorSpace) + ',' + field(filters) + ',' +
            (bytes >= 0 ? std::to_string(bytes) : "-") + '\n';
  }
  return text;
}

void writeImageList(QPDF& pdf, const ImageUseMap& uses, const std::string& path) {
  // The text is built before any file is opened, so an error while reading the document leaves no
  // file behind.
  std::string text = imageListText(pdf, uses);
  // The temporary name is in the same directory, which lets rename replace an earlier list in one
  // step; readers find the old list or the whole new one.
  std::string temp = path + ".part";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw JobError("The image list \"" + path + "\" could not be created: " + std::strerror(errno));
  try {
    writeAndClose(fd, text, "The image list \"" + path + "\"");
  } catch (...) {
    std::remove(temp.c_str());
    throw;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    // Saved first, because std::remove can change errno before the message is made.
    const int error = errno;
    std::remove(temp.c_str());
    throw JobError("The image list \"" + path + "\" could not be put in place: " + std::strerror(error));
  }
}

}  // namespace pdfopt
