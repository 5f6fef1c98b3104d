// First-page thumbnails rendered with poppler-cpp.
#include "engine/PageThumbnail.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace engine {

namespace {

// Renders the first page of a PDF with poppler and returns it as tightly packed RGBA bytes.
// renderFirstPageThumbnail goes through a chain of checks, each ending in a failure whose message
// carries the path, then derives the resolution from the page's longer side and repacks poppler's
// pixels.
platform::Result<Thumbnail> failure(const QString& message) {
  return platform::Result<Thumbnail>::failure(message);
}

}  // namespace

platform::Result<Thumbnail> renderFirstPageThumbnail(const QString& path, const QString& password,
                                                     int maxPixels) {
  const QByteArray encodedPassword = password.toUtf8();
  // The explicit length keeps a password whole even if it holds a zero byte. It is offered as
  // owner and as user password.
  const std::string pw(encodedPassword.constData(), static_cast<size_t>(encodedPassword.size()));
  std::unique_ptr<poppler::document> document(
      poppler::document::load_from_file(QFile::encodeName(path).toStdString(), pw, pw));
  if (!document) {
    return failure(QStringLiteral("The document could not be opened: ") + path);
  }
  // With a missing or wrong password poppler can still return a document, but a locked one, so the
  // null check is not enough.
  if (document->is_locked()) {
    return failure(QStringLiteral("The document is locked: ") + path);
  }
  if (document->pages() < 1) {
    return failure(QStringLiteral("The document has no pages: ") + path);
  }
  std::unique_ptr<poppler::page> page(document->create_page(0));
  if (!page) {
    return failure(QStringLiteral("The first page could not be read: ") + path);
  }
  const poppler::rectf box = page->page_rect(poppler::media_box);
  const double longer = std::max(box.width(), box.height());
  // Written as a negation so that a NaN size fails too.
  if (!(longer > 0) || maxPixels < 1) {
    return failure(QStringLiteral("The first page has no size: ") + path);
  }
  // A PDF point is 1/72 inch. A page of 612 x 792 points with maxPixels 396 gives 36 dpi and an
  // image of about 306 x 396.
  const double dpi = 72.0 * maxPixels / longer;

  poppler::page_renderer renderer;
  renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
  renderer.set_image_format(poppler::image::format_argb32);
  renderer.set_paper_color(0xffffffff);
  const poppler::image image = renderer.render_page(page.get(), dpi, dpi);
  if (!image.is_valid() || image.width() < 1 || image.height() < 1) {
    return failure(QStringLiteral("The first page could not be rendered: ") + path);
  }

  // format_argb32 holds one 32-bit 0xAARRGGBB value per pixel in the machine's byte order.
  Thumbnail thumbnail;
  thumbnail.width = image.width();
  thumbnail.height = image.height();
  thumbnail.bytesPerLine = thumbnail.width * 4;
  thumbnail.rgba.resize(static_cast<qsizetype>(thumbnail.bytesPerLine) * thumbnail.height);
  const char* source = image.const_data();
  uchar* target = reinterpret_cast<uchar*>(thumbnail.rgba.data());
  for (int y = 0; y < thumbnail.height; ++y) {
    // The source is stepped by its own row length, which may include padding; the target rows have
    // none.
    const char* row = source + static_cast<qsizetype>(y) * image.bytes_per_row();
    uchar* out = target + static_cast<qsizetype>(y) * thumbnail.bytesPerLine;
    for (int x = 0; x < thumbnail.width; ++x) {
      quint32 pixel = 0;
      // memcpy reads the value without asking for alignment of the char buffer.
      std::memcpy(&pixel, row + x * 4, 4);
      // For example, 0xFF336699 becomes the bytes 33 66 99 FF.
      out[x * 4 + 0] = static_cast<uchar>((pixel >> 16) & 0xff);
      out[x * 4 + 1] = static_cast<uchar>((pixel >> 8) & 0xff);
      out[x * 4 + 2] = static_cast<uchar>(pixel & 0xff);
      out[x * 4 + 3] = static_cast<uchar>((pixel >> 24) & 0xff);
    }
  }
  return platform::Result<Thumbnail>::success(std::move(thumbnail));
}

}  // namespace engine
