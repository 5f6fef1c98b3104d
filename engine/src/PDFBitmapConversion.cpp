// Bitmap conversion: poppler renders the pages in parallel, each page is encoded at once, and qpdf
// writes the new document of image pages.
#include "engine/PDFBitmapConversion.h"

#include "FilePlacement.h"
#include "JpegEncoder.h"

#include <platform/FileOperations.h>
#include <platform/FileReplacement.h>

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace engine {

namespace {

// Larger bitmaps are refused: JPEG cannot hold more than 65535 pixels a side, and one page's
// pixels must stay far below the memory of a desktop.
constexpr int kMaxSide = 65500;
constexpr double kMaxPixels = 400.0 * 1000 * 1000;

// Memory the pages being rendered may hold at once. A page in flight holds poppler's bitmap and
// its copy (4 bytes a pixel each) and then the packed rows (3 more), about 8 bytes a pixel.
constexpr double kRenderMemoryBudgetBytes = 1024.0 * 1024 * 1024;
constexpr double kBytesPerRenderedPixel = 8;

bool fitsBitmapLimits(double pixelWidth, double pixelHeight) {
  return pixelWidth >= 1 && pixelHeight >= 1 && pixelWidth <= kMaxSide && pixelHeight <= kMaxSide &&
         pixelWidth * pixelHeight <= kMaxPixels;
}

// The pixels of the page's bitmap at resolution (rotation does not change the count); 0 when the
// page cannot be read or is too large to be rendered at all.
double pagePixels(const poppler::document& document, int index, int resolution) {
  std::unique_ptr<poppler::page> page(document.create_page(index));
  if (!page) return 0;
  const poppler::rectf box = page->page_rect(poppler::crop_box);
  const double scale = resolution / 72.0;
  const double width = std::trunc(box.width() * scale);
  const double height = std::trunc(box.height() * scale);
  return fitsBitmapLimits(width, height) ? width * height : 0;
}

struct EncodedPage {
  bool ok = false;
  QByteArray data;
  int pixelWidth = 0;
  int pixelHeight = 0;
  double pointWidth = 0;
  double pointHeight = 0;
  BitmapEncoding encoding = BitmapEncoding::Jpeg;
};

std::unique_ptr<poppler::document> openDocument(const QString& path, const QString& password) {
  const std::string file = QFile::encodeName(path).toStdString();
  const std::string pw = password.toStdString();
  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(file, pw, pw));
  if (!document || document->is_locked()) return nullptr;
  return document;
}

// poppler's RGB24 rows hold R, G, B bytes per pixel; older releases stored each pixel as a
// 32-bit word 0xffRRGGBB. The encoders want packed R, G, B.
void packRow(const char* source, int width, int bytesPerPixel, uint8_t* target) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(source);
  if (bytesPerPixel == 3) {
    std::memcpy(target, bytes, static_cast<size_t>(width) * 3);
    return;
  }
  for (int x = 0; x < width; ++x) {
    uint32_t word;
    std::memcpy(&word, bytes + static_cast<size_t>(x) * 4, 4);
    target[3 * x] = static_cast<uint8_t>(word >> 16);
    target[3 * x + 1] = static_cast<uint8_t>(word >> 8);
    target[3 * x + 2] = static_cast<uint8_t>(word);
  }
}

bool deflate(const std::vector<uint8_t>& raw, QByteArray* out) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  QByteArray buffer(static_cast<qsizetype>(size), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef*>(buffer.data()), &size, raw.data(), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    return false;
  buffer.truncate(static_cast<qsizetype>(size));
  *out = std::move(buffer);
  return true;
}

EncodedPage renderPage(const poppler::document& document, const poppler::page_renderer& renderer, int index,
                       int resolution, const BitmapOptions& options) {
  EncodedPage result;
  result.encoding = options.encoding;
  std::unique_ptr<poppler::page> page(document.create_page(index));
  if (!page) return result;
  // The renderer draws the crop box, turned by the page's rotation; the new page shows the same.
  const poppler::rectf box = page->page_rect(poppler::crop_box);
  double width = box.width();
  double height = box.height();
  const poppler::page::orientation_enum orientation = page->orientation();
  if (orientation == poppler::page::landscape || orientation == poppler::page::seascape)
    std::swap(width, height);
  if (!(width > 0) || !(height > 0)) return result;

  const double scale = resolution / 72.0;
  const double pixelWidth = std::trunc(width * scale);
  const double pixelHeight = std::trunc(height * scale);
  if (!fitsBitmapLimits(pixelWidth, pixelHeight)) return result;

  const poppler::image image = renderer.render_page(
      page.get(), resolution, resolution, 0, 0, static_cast<int>(pixelWidth), static_cast<int>(pixelHeight));
  if (!image.is_valid() || image.format() != poppler::image::format_rgb24 || image.width() < 1 ||
      image.height() < 1)
    return result;

  const int w = image.width();
  const int h = image.height();
  const int bytesPerPixel = image.bytes_per_row() >= 4 * w ? 4 : 3;
  if (image.bytes_per_row() < bytesPerPixel * w) return result;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  const char* data = image.const_data();
  for (int y = 0; y < h; ++y)
    packRow(data + static_cast<size_t>(y) * image.bytes_per_row(), w, bytesPerPixel,
            rgb.data() + static_cast<size_t>(y) * w * 3);

  const bool encoded = options.encoding == BitmapEncoding::Jpeg
                           ? encodeJpegRgb(rgb.data(), w, h, w * 3, options.jpegQuality, &result.data)
                           : deflate(rgb, &result.data);
  if (!encoded) return result;
  result.ok = true;
  result.pixelWidth = w;
  result.pixelHeight = h;
  result.pointWidth = width;
  result.pointHeight = height;
  return result;
}

// One worker: its own document and renderer; it takes page indexes until none is left.
void renderPages(std::unique_ptr<poppler::document> document, std::atomic<int>& nextIndex,
                 std::vector<EncodedPage>& pages, int resolution, const BitmapOptions& options) {
  if (!document) return;
  poppler::page_renderer renderer;
  renderer.set_image_format(poppler::image::format_rgb24);
  renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  const int count = static_cast<int>(pages.size());
  for (int index = nextIndex++; index < count; index = nextIndex++) {
    if (options.stopRequested && options.stopRequested()) return;
    try {
      pages[static_cast<size_t>(index)] = renderPage(*document, renderer, index, resolution, options);
    } catch (const std::exception&) {
      pages[static_cast<size_t>(index)] = EncodedPage();
    }
  }
}

QPDFObjectHandle real(double value) {
  return QPDFObjectHandle::newReal(value, 4, true);
}

void addImagePage(QPDF& pdf, const EncodedPage& encoded) {
  QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf);
  image.replaceStreamData(
      encoded.data.toStdString(),
      QPDFObjectHandle::newName(encoded.encoding == BitmapEncoding::Jpeg ? "/DCTDecode" : "/FlateDecode"),
      QPDFObjectHandle::newNull());
  QPDFObjectHandle imageDict = image.getDict();
  imageDict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  imageDict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  imageDict.replaceKey("/Width", QPDFObjectHandle::newInteger(encoded.pixelWidth));
  imageDict.replaceKey("/Height", QPDFObjectHandle::newInteger(encoded.pixelHeight));
  imageDict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
  imageDict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));

  // The image fills the whole page, whatever its pixel count.
  const std::string content = "q\n" + real(encoded.pointWidth).unparse() + " 0 0 " +
                              real(encoded.pointHeight).unparse() + " 0 0 cm\n/Im0 Do\nQ\n";
  QPDFObjectHandle contents = QPDFObjectHandle::newStream(&pdf, content);

  QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
  xobjects.replaceKey("/Im0", image);
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/XObject", xobjects);

  QPDFObjectHandle mediaBox = QPDFObjectHandle::newArray();
  mediaBox.appendItem(QPDFObjectHandle::newInteger(0));
  mediaBox.appendItem(QPDFObjectHandle::newInteger(0));
  mediaBox.appendItem(real(encoded.pointWidth));
  mediaBox.appendItem(real(encoded.pointHeight));

  QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  page.replaceKey("/MediaBox", mediaBox);
  page.replaceKey("/Resources", resources);
  page.replaceKey("/Contents", contents);
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
}

platform::Result<BitmapDocument> failure(const QString& message) {
  return platform::Result<BitmapDocument>::failure(message);
}

}  // namespace

int PDFBitmapConversion::concurrentPageLimit(double largestPagePixels, int processors) {
  const int byMemory = largestPagePixels > 0
                           ? static_cast<int>(std::min(1e6, kRenderMemoryBudgetBytes /
                                                                (kBytesPerRenderedPixel * largestPagePixels)))
                           : processors;
  return std::max(1, std::min(processors, byMemory));
}

PDFBitmapConversion& PDFBitmapConversion::shared() {
  static PDFBitmapConversion instance;
  return instance;
}

platform::Result<BitmapDocument> PDFBitmapConversion::convertToBitmapDocument(
    const QString& inputPath, const QString& password, int resolution, const QString& outputPath,
    const BitmapOptions& options) const {
  if (resolution < 1) return failure(QStringLiteral("The resolution must be at least 1 dpi."));
  std::unique_ptr<poppler::document> first = openDocument(inputPath, password);
  if (!first)
    return failure(QStringLiteral("The file %1 could not be opened as a PDF document.").arg(inputPath));
  const int pageCount = first->pages();
  if (pageCount < 1) return failure(QStringLiteral("The file %1 has no pages.").arg(inputPath));

  std::vector<EncodedPage> pages(static_cast<size_t>(pageCount));
  std::atomic<int> nextIndex{0};
  const int available =
      options.maxThreads > 0 ? options.maxThreads : std::max(1, QThread::idealThreadCount());
  double largestPage = 0;
  for (int index = 0; index < pageCount; ++index)
    largestPage = std::max(largestPage, pagePixels(*first, index, resolution));
  const int workerCount = std::min(concurrentPageLimit(largestPage, available), pageCount);
  {
    std::vector<std::thread> helpers;
    for (int i = 1; i < workerCount; ++i) {
      try {
        helpers.emplace_back([&] {
          try {
            renderPages(openDocument(inputPath, password), nextIndex, pages, resolution, options);
          } catch (...) {
            // A worker without a document or renderer takes no page; the others render them.
          }
        });
      } catch (const std::system_error&) {
        break;  // no more threads to be had: the workers already started share the pages
      }
    }
    try {
      renderPages(std::move(first), nextIndex, pages, resolution, options);
    } catch (...) {
      // The workers are joined in any case; pages nobody rendered are reported below.
    }
    for (std::thread& helper : helpers) helper.join();
  }
  if (options.stopRequested && options.stopRequested())
    return failure(QStringLiteral("The conversion of %1 was stopped.").arg(inputPath));

  BitmapDocument result;
  QString staged;
  try {
    QPDF pdf;
    pdf.emptyPDF();
    for (int index = 0; index < pageCount; ++index) {
      const EncodedPage& page = pages[static_cast<size_t>(index)];
      if (!page.ok) {
        result.failedPages.append(index);
        continue;
      }
      addImagePage(pdf, page);
      ++result.pageCount;
    }
    if (result.pageCount == 0)
      return failure(QStringLiteral("No page of %1 could be rendered.").arg(inputPath));

    // qpdf's file output does not report every failed write, so the document is made in memory
    // and written with checked writes.
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    const QByteArray written = QByteArray::fromRawData(reinterpret_cast<const char*>(buffer->getBuffer()),
                                                       static_cast<qsizetype>(buffer->getSize()));
    if (outputPath.isEmpty()) {
      result.document = QByteArray(written.constData(), written.size());
    } else {
      // Written beside the destination and renamed into place: a failed write leaves what was there.
      staged = QDir(QFileInfo(outputPath).absolutePath())
                   .filePath(QStringLiteral(".vindorax-") +
                             QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part"));
      const platform::Result<> stagedFile = platform::writeNewFile(staged, written);
      if (!stagedFile) return failure(stagedFile.error);
      const platform::Result<platform::Replacement> placed =
          platform::replaceFile(outputPath, staged, platform::TrashPolicy::Discard);
      if (!placed) {
        placement::discard(staged);
        return failure(placed.error);
      }
    }
  } catch (const std::exception& e) {
    placement::discard(staged);
    return failure(
        QStringLiteral("The bitmap document could not be written: %1").arg(QString::fromUtf8(e.what())));
  }
  return platform::Result<BitmapDocument>::success(std::move(result));
}

}  // namespace engine
