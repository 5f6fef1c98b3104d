// Document icons: the shared generic icon and thumbnails.
#include "model/documents/DocumentIcon.h"

namespace model {

DocumentIcon DocumentIcon::genericPDFIcon() {
  // Built on the first call only; later calls copy this icon instead of allocating new Data.
  static const DocumentIcon generic = [] {
    DocumentIcon icon;
    icon.m_data = std::make_shared<const Data>();
    return icon;
  }();
  return generic;
}

DocumentIcon DocumentIcon::fromThumbnail(engine::Thumbnail thumbnail) {
  DocumentIcon icon;
  // Filled through a non-const pointer, because m_data gives only const access afterwards.
  auto data = std::make_shared<Data>();
  data->thumbnail = std::move(thumbnail);
  icon.m_data = std::move(data);
  return icon;
}

}  // namespace model
