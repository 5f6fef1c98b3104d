// Thumbnails of a document's first page, as raw RGBA pixels (the windows turn them into pixmaps).
#pragma once

#include <platform/Result.h>

#include <QByteArray>
#include <QString>

namespace engine {

// Pixels in RGBA order, 8 bits each, rows of bytesPerLine bytes, top row first.
struct Thumbnail {
  int width = 0;
  int height = 0;
  int bytesPerLine = 0;
  QByteArray rgba;
};

// Renders the first page of the PDF at path (opened with password, "" for none) on white, scaled
// so that its longer side measures maxPixels. Blocks: call it on a worker; any thread may, each
// call opens a document of its own.
platform::Result<Thumbnail> renderFirstPageThumbnail(const QString& path, const QString& password,
                                                     int maxPixels);

}  // namespace engine
