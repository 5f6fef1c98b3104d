// Bitmap conversion: renders every page of a PDF into an image and writes a new PDF whose pages
// are these images, each page keeping the size of the page it was made from.
#pragma once

#include <platform/Result.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace engine {

enum class BitmapEncoding {
  Jpeg,   // DCT at BitmapOptions::jpegQuality
  Flate,  // lossless
};

struct BitmapOptions {
  BitmapEncoding encoding = BitmapEncoding::Jpeg;
  int jpegQuality = 90;  // 1–100
  int maxThreads = 0;    // 0: one worker per processor (fewer for large pages, see below)
  // Asked by the workers before each page, from their threads; once it answers true no further
  // page is rendered and the conversion fails without writing anything.
  std::function<bool()> stopRequested;
};

struct BitmapDocument {
  int pageCount = 0;       // pages in the new document
  QList<int> failedPages;  // 0-based indexes of input pages that could not be rendered (left out)
  QByteArray document;     // the new PDF, when no output path was given
};

class PDFBitmapConversion {
 public:
  // The one instance of the process, made on first use.
  static PDFBitmapConversion& shared();

  // How many pages render at once: the processors (or maxThreads), but never more than fit in
  // 1 GiB at about 8 bytes a pixel of the largest page, and at least one. A US Letter page is
  // 8.4 million pixels at 300 dpi (about 17 pages fit) and 93.5 million at 1000 dpi (one page).
  static int concurrentPageLimit(double largestPagePixels, int processors);

  // Converts the PDF at inputPath (opened with password, "" for none) at resolution dots per
  // inch. Pages are rendered in parallel, one document per worker, and each page is encoded as
  // soon as it is rendered, so only the encoded pages are kept. A page of the result measures
  // what its input page measures; its image has page size × resolution / 72 pixels (truncated).
  // Pages that cannot be rendered are left out and listed; the others keep their order. With
  // outputPath the result is written there (complete or not at all), else returned in
  // document. Runs on the calling thread, which waits for the workers; any thread may call it.
  platform::Result<BitmapDocument> convertToBitmapDocument(
      const QString& inputPath, const QString& password, int resolution,
      const QString& outputPath = QString(), const BitmapOptions& options = BitmapOptions()) const;
};

}  // namespace engine
