// The QVariant types that count as numbers.
#include "platform/NumberTypes.h"

#include <QMetaType>

namespace platform {

// Bool counts as a number here, so callers that turn numbers into text meet it too and give it a
// case of its own. Text never counts, even "12".
bool isNumberType(int typeId) {
  switch (typeId) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

}  // namespace platform
