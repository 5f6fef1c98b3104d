// The icon a document object shows: the generic PDF icon, a thumbnail of the first page as raw
// RGBA pixels (the windows turn it into a pixmap), or none.
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>

namespace model {

// Pixels in RGBA order, 8 bits each, rows of bytesPerLine bytes, top row first.
struct Thumbnail {
  int width = 0;
  int height = 0;
  int bytesPerLine = 0;
  QByteArray rgba;
};

// A shared, immutable icon. Two icons are equal when they are the same object (or both none),
// as images are compared by identity.
class DocumentIcon {
 public:
  DocumentIcon() = default;  // none

  // The one generic icon of the file type "pdf"; the windows draw their theme's PDF icon for it.
  static DocumentIcon genericPDFIcon();
  static DocumentIcon fromThumbnail(Thumbnail thumbnail);

  bool isNull() const { return !m_data; }
  bool isGeneric() const { return m_data && !m_data->thumbnail; }
  // The thumbnail's pixels; null for the generic icon and for none.
  const Thumbnail* thumbnail() const { return m_data && m_data->thumbnail ? &*m_data->thumbnail : nullptr; }

  friend bool operator==(const DocumentIcon& a, const DocumentIcon& b) { return a.m_data == b.m_data; }
  friend bool operator!=(const DocumentIcon& a, const DocumentIcon& b) { return !(a == b); }

 private:
  struct Data {
    std::optional<Thumbnail> thumbnail;
  };
  std::shared_ptr<const Data> m_data;
};

struct ThumbnailResult {
  std::optional<Thumbnail> thumbnail;
  QString error;  // why none was made
};

// Renders the first page of the PDF at path (opened with password, "" for none) on white, scaled
// so that its longer side measures maxPixels. Blocks: call it on a worker; any thread may, each
// call opens a document of its own.
ThumbnailResult renderFirstPageThumbnail(const QString& path, const QString& password, int maxPixels);

}  // namespace model

Q_DECLARE_METATYPE(model::DocumentIcon)
