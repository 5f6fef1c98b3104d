// The icon a document object shows: the generic PDF icon, a thumbnail of the first page as raw
// RGBA pixels (the windows turn it into a pixmap), or none.
#pragma once

#include <engine/PageThumbnail.h>

#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>

namespace model {

// A shared, immutable icon. Two icons are equal when they are the same object (or both none),
// as images are compared by identity.
class DocumentIcon {
 public:
  DocumentIcon() = default;  // none

  // The one generic icon of the file type "pdf"; the windows draw their theme's PDF icon for it.
  static DocumentIcon genericPDFIcon();
  static DocumentIcon fromThumbnail(engine::Thumbnail thumbnail);

  bool isNull() const { return !m_data; }
  bool isGeneric() const { return m_data && !m_data->thumbnail; }
  // The thumbnail's pixels; null for the generic icon and for none.
  const engine::Thumbnail* thumbnail() const {
    return m_data && m_data->thumbnail ? &*m_data->thumbnail : nullptr;
  }

  friend bool operator==(const DocumentIcon& a, const DocumentIcon& b) { return a.m_data == b.m_data; }
  friend bool operator!=(const DocumentIcon& a, const DocumentIcon& b) { return !(a == b); }

 private:
  struct Data {
    std::optional<engine::Thumbnail> thumbnail;
  };
  std::shared_ptr<const Data> m_data;
};

}  // namespace model

Q_DECLARE_METATYPE(model::DocumentIcon)
