// Property lists through libplist, converted to and from QVariant values.
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include <locale.h>

namespace platform {

namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceDateOffset = 978307200;
// Deeper nesting than this is refused rather than risking the stack on hostile input.
constexpr int kMaxDepth = 512;

// plist_free releases a node together with its children, so a Node may hold only a root or a
// detached node. A child that joins a container has to be released from its Node first, or it
// would be freed twice.
struct NodeDeleter {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// libplist reads and writes reals with strtod and printf, which follow the process locale (set
// by QCoreApplication): under a locale with a decimal comma "1.25" would read as 1. Its calls
// run under the C locale of the calling thread only.
class CLocaleScope {
 public:
  CLocaleScope() {
    // Created once and shared by every scope; if it cannot be created, m_previous stays null and
    // the thread's locale is left alone.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", nullptr);
    m_previous = cLocale ? ::uselocale(cLocale) : nullptr;
  }
  ~CLocaleScope() {
    // For a thread without a locale of its own the saved value is LC_GLOBAL_LOCALE, so it goes
    // back to following the process locale.
    if (m_previous) ::uselocale(m_previous);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t m_previous = nullptr;
};

Result<QVariant> failure(const QString& message) {
  return Result<QVariant>::failure(message);
}
Result<QVariant> success(QVariant value) {
  return Result<QVariant>::success(std::move(value));
}

// libplist writes text as it is, and a character XML cannot hold would make the file unreadable.
bool isXmlText(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    // A character above U+FFFF takes two units, such as D83D DE00 for U+1F600; the pair passes as
    // a whole and its second half is skipped. Either half without the other is refused.
    if (QChar::isHighSurrogate(c)) {
      if (i + 1 >= text.size() || !QChar::isLowSurrogate(text.at(i + 1).unicode())) return false;
      ++i;
      continue;
    }
    if (QChar::isLowSurrogate(c)) return false;
    // Tab, line feed and carriage return are the control characters XML 1.0 allows. Zero is
    // refused with the rest, which toNode relies on: it passes text and keys to libplist as
    // zero-terminated strings, and a zero inside would cut them short.
    if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) return false;
    if (c == 0xFFFE || c == 0xFFFF) return false;
  }
  return true;
}

// Checks that XML input is well-formed, a <plist> document and not nested too deeply; libplist's
// own reader accepts truncated or broken documents and returns whatever it could make of them.
QString xmlProblem(const QByteArray& data) {
  // An empty result means no problem. The loop ends at the end of the document or at the first
  // error, so a truncated document shows up only in the hasError() check after it.
  QXmlStreamReader reader(data);
  int depth = 0;
  bool sawRoot = false;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      if (depth == 0) {
        if (sawRoot || reader.name() != QLatin1String("plist"))
          return QStringLiteral("the document is not a property list");
        sawRoot = true;
      }
      if (++depth > kMaxDepth) return QStringLiteral("the property list is nested too deeply");
    } else if (token == QXmlStreamReader::EndElement) {
      --depth;
    }
  }
  if (reader.hasError())
    return QStringLiteral("XML error at line %1, column %2: %3")
        .arg(reader.lineNumber())
        .arg(reader.columnNumber())
        .arg(reader.errorString());
  if (!sawRoot) return QStringLiteral("the document is not a property list");
  return {};
}

// The caller must have checked that size bytes are readable; size is at most 8, so the value fits.
// The bytes 01 02 give 1 * 256 + 2 = 258.
quint64 readBigEndian(const uchar* bytes, int size) {
  quint64 value = 0;
  for (int i = 0; i < size; ++i) value = (value << 8) | bytes[i];
  return value;
}

// libplist reads binary property lists recursively, so a deeply nested one overflows the stack.
// This walks the object graph once, without recursion, and measures the nesting first; it also
// refuses cycles. Structural damage is reported too, as libplist would refuse it anyway.
QString binaryProblem(const QByteArray& data) {
  const QString damaged = QStringLiteral("the binary property list is damaged");
  const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
  const quint64 size = static_cast<quint64>(data.size());
  if (size < 8 + 32) return damaged;
  const uchar* trailer = bytes + size - 32;
  const int offsetSize = trailer[6];
  const int refSize = trailer[7];
  const quint64 count = readBigEndian(trailer + 8, 8);
  const quint64 top = readBigEndian(trailer + 16, 8);
  const quint64 tableOffset = readBigEndian(trailer + 24, 8);
  const quint64 objectsEnd = size - 32;
  // The order matters: the sizes are checked before offsetSize divides, and tableOffset before it
  // is subtracted. Dividing the room instead of multiplying count keeps a huge count from
  // overflowing. Once this passes, the whole offset table lies inside the data, and count is below
  // the file size, which bounds the vectors allocated later.
  if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 || top >= count ||
      tableOffset < 8 || tableOffset > objectsEnd || count > (objectsEnd - tableOffset) / offsetSize)
    return damaged;

  // The offset of object i, or 0 when the table points outside the objects.
  auto objectOffset = [&](quint64 i) -> quint64 {
    // Needs i below count. Zero can stand for damage because the header fills the first 8 bytes
    // and no object starts there.
    const quint64 offset = readBigEndian(bytes + tableOffset + i * offsetSize, offsetSize);
    return offset < 8 || offset >= tableOffset ? 0 : offset;
  };
  // The element count of the object at offset and where its contents start, or false when damaged.
  auto countOf = [&](quint64 offset, quint64* n, quint64* first) {
    *n = bytes[offset] & 0xF;
    *first = offset + 1;
    // A low half-byte under 15 is the count itself; 15 says that an integer object holding the
    // count follows. The bytes 5F 10 20 at offset 8 give width 1 << 0 = 1, a count of 32 and
    // contents from offset 11.
    if (*n != 0xF) return true;
    if (offset + 2 > tableOffset || (bytes[offset + 1] >> 4) != 0x1) return false;
    const int width = 1 << (bytes[offset + 1] & 0xF);
    if (width > 8 || offset + 2 + width > tableOffset) return false;
    *n = readBigEndian(bytes + offset + 2, width);
    *first = offset + 2 + width;
    return true;
  };
  // libplist stops the whole program (an assertion) on a dictionary key holding a zero
  // character, so every key must be a string without one.
  auto isUsableKey = [&](quint64 i) {
    // Key references reach this before the walk has compared them with count, so the bound is
    // checked here.
    if (i >= count) return false;
    const quint64 offset = objectOffset(i);
    if (offset == 0) return false;
    const int type = bytes[offset] >> 4;
    if (type != 0x5 && type != 0x6) return false;  // ASCII or UTF-16 text
    quint64 n = 0;
    quint64 first = 0;
    if (!countOf(offset, &n, &first)) return false;
    const quint64 unit = type == 0x6 ? 2 : 1;
    if (n > (tableOffset - first) / unit) return false;
    for (quint64 k = 0; k < n; ++k) {
      const uchar* c = bytes + first + k * unit;
      // In UTF-16 both bytes must be zero: the letter A is 00 41, and its leading zero byte is no
      // zero character.
      if (c[0] == 0 && (unit == 1 || c[1] == 0)) return false;
    }
    return true;
  };

  // The references of object i (keys and values for a dictionary), or false when damaged.
  auto references = [&](quint64 i, quint64* first, quint64* refs) {
    const quint64 offset = objectOffset(i);
    if (offset == 0) return false;
    const int type = bytes[offset] >> 4;
    *refs = 0;
    *first = offset + 1;
    if (type != 0xA && type != 0xC && type != 0xD) return true;  // not a container
    quint64 n = 0;
    if (!countOf(offset, &n, first)) return false;
    if (type == 0xD) {
      if (n > tableOffset) return false;
      // Each entry needs two references, all the keys first and then all the values. The room is
      // checked before the keys are read: three entries with one-byte references need 6 bytes, and
      // n becomes 6 below.
      if (n > (tableOffset - *first) / refSize / 2) return false;
      for (quint64 k = 0; k < n; ++k) {
        if (!isUsableKey(readBigEndian(bytes + *first + k * refSize, refSize))) return false;
      }
      n *= 2;
    }
    if (n > (tableOffset - *first) / refSize) return false;
    *refs = n;
    return true;
  };

  // Open objects are on the stack, so a reference to one closes a cycle. Done objects have their
  // depth recorded and may be referred to again without another walk, since sharing an object is
  // allowed.
  enum : uchar { Unseen, Open, Done };
  std::vector<uchar> state(count, Unseen);
  std::vector<int> depth(count, 0);
  struct Frame {
    quint64 object, first, refs, next;
  };
  std::vector<Frame> stack;
  auto open = [&](quint64 i) {
    Frame frame{i, 0, 0, 0};
    if (!references(i, &frame.first, &frame.refs)) return false;
    state[i] = Open;
    stack.push_back(frame);
    return true;
  };
  if (!open(top)) return damaged;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    // All children are Done by now, so their depths are final. A leaf gets 1, an array holding one
    // string gets 2.
    if (frame.next == frame.refs) {
      int deepest = 0;
      for (quint64 r = 0; r < frame.refs; ++r)
        deepest = std::max(deepest, depth[readBigEndian(bytes + frame.first + r * refSize, refSize)]);
      depth[frame.object] = deepest + 1;
      // The stack limit below misses chains through finished objects: if an object of depth 400 is
      // finished first and later referred to from 200 levels down, the stack stays within the
      // limit, yet the nesting adds up to 600.
      if (depth[frame.object] > kMaxDepth) return QStringLiteral("the property list is nested too deeply");
      state[frame.object] = Done;
      stack.pop_back();
      continue;
    }
    const quint64 child = readBigEndian(bytes + frame.first + frame.next * refSize, refSize);
    // Advanced before open(), whose push_back may move the frames and leave this reference
    // dangling.
    ++frame.next;
    if (child >= count) return damaged;
    if (state[child] == Open) return QStringLiteral("the binary property list refers to itself");
    if (state[child] == Unseen) {
      if (stack.size() > static_cast<size_t>(kMaxDepth))
        return QStringLiteral("the property list is nested too deeply");
      if (!open(child)) return damaged;
    }
  }
  return {};
}

// Copies the tree into QVariant values; node stays owned by the caller. It recurses for arrays and
// dictionaries, with depth 0 at the root. On false, error says why and out is not to be used.
bool fromNode(plist_t node, QVariant* out, QString* error, int depth) {
  if (depth > kMaxDepth) {
    *error = QStringLiteral("the property list is nested too deeply");
    return false;
  }
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      *out = QVariant(value != 0);
      return true;
    }
    case PLIST_UINT: {
      // libplist keeps every integer in 64 bits; negative ones come back as their two's complement.
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      *out = QVariant(static_cast<qint64>(value));
      return true;
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      *out = QVariant(value);
      return true;
    }
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      *out = QVariant(QString::fromUtf8(text, static_cast<qsizetype>(length)));
      return true;
    }
    case PLIST_DATE: {
      int32_t seconds = 0;
      int32_t micros = 0;
      plist_get_date_val(node, &seconds, &micros);
      // Widened before adding, as the sum can pass 32 bits. Zero seconds become 978307200000 ms,
      // the start of 2001; the microseconds are cut to whole milliseconds.
      const qint64 ms = (static_cast<qint64>(seconds) + kReferenceDateOffset) * 1000 + micros / 1000;
      *out = QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
      return true;
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      *out = QVariant(QByteArray(bytes, static_cast<qsizetype>(length)));
      return true;
    }
    case PLIST_ARRAY: {
      QVariantList list;
      const uint32_t size = plist_array_get_size(node);
      list.reserve(size);
      for (uint32_t i = 0; i < size; ++i) {
        QVariant item;
        if (!fromNode(plist_array_get_item(node, i), &item, error, depth + 1)) return false;
        list.append(std::move(item));
      }
      *out = QVariant(std::move(list));
      return true;
    }
    case PLIST_DICT: {
      QVariantMap map;
      plist_dict_iter iter = nullptr;
      plist_dict_new_iter(node, &iter);
      bool ok = true;
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        // The key is allocated for the caller, who frees it on each path, while the value still
        // belongs to the dictionary. A null value marks the end.
        plist_dict_next_item(node, iter, &key, &value);
        if (!value) {
          std::free(key);
          break;
        }
        QVariant item;
        ok = fromNode(value, &item, error, depth + 1);
        if (ok) map.insert(QString::fromUtf8(key), std::move(item));
        std::free(key);
        // Leaves the loop rather than the function, so the iterator is freed on failure too.
        if (!ok) break;
      }
      std::free(iter);
      if (ok) *out = QVariant(std::move(map));
      return ok;
    }
    case PLIST_UID:
      *out = QVariant();
      *error = QStringLiteral("the property list holds an archiver reference (UID), which is not supported");
      return false;
    default:
      *error = QStringLiteral("the property list holds a value of unknown type");
      return false;
  }
}

// Takes what normalized() returns, where integers are qint64 and containers are QVariantList or
// QVariantMap; a plain int would end in the default case. A null Node means failure. The recursion
// has no limit of its own and relies on the depth check in normalizedAt().
Node toNode(const QVariant& value, QString* error) {
  switch (value.typeId()) {
    case QMetaType::Bool:
      return Node(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::LongLong:
      return Node(plist_new_uint(static_cast<uint64_t>(value.toLongLong())));
    case QMetaType::Double:
      return Node(plist_new_real(value.toDouble()));
    case QMetaType::QString:
      return Node(plist_new_string(value.toString().toUtf8().constData()));
    case QMetaType::QByteArray: {
      const QByteArray bytes = value.toByteArray();
      return Node(plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size())));
    }
    case QMetaType::QDateTime: {
      // The reverse of the shift in fromNode: the first second of 2001 becomes 0. It is computed
      // in 64 bits, so the range can be checked before the cast narrows it.
      const qint64 seconds = value.toDateTime().toSecsSinceEpoch() - kReferenceDateOffset;
      // libplist 2.2 keeps dates as 32-bit seconds around 2001.
      if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max()) {
        *error = QStringLiteral("the date %1 is outside the range a property list can hold (1901 to 2069)")
                     .arg(value.toDateTime().toString(Qt::ISODate));
        return nullptr;
      }
      return Node(plist_new_date(static_cast<int32_t>(seconds), 0));
    }
    case QMetaType::QVariantList: {
      Node array(plist_new_array());
      for (const QVariant& item : value.toList()) {
        Node child = toNode(item, error);
        if (!child) return nullptr;
        // Ownership passes to the array, hence release(); get() would leave two owners. An early
        // return above frees the array with the children added so far.
        plist_array_append_item(array.get(), child.release());
      }
      return array;
    }
    case QMetaType::QVariantMap: {
      Node dict(plist_new_dict());
      const QVariantMap map = value.toMap();
      for (auto it = map.cbegin(); it != map.cend(); ++it) {
        Node child = toNode(it.value(), error);
        if (!child) return nullptr;
        plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), child.release());
      }
      return dict;
    }
    default:
      *error = QStringLiteral("internal error: value not normalised");
      return nullptr;
  }
}

}  // namespace

// Returns a copy in the few types toNode() writes, or an error for the first value that does not
// fit. The range of dates is checked only in toNode(), so a value that passes here can still fail
// to be written.
Result<QVariant> PropertyList::normalized(const QVariant& value) {
  return normalizedAt(value, QString(), 0);
}

// The path in where starts empty at the root: in a map with a list under the key a, a missing
// second item is reported as (at a[1]). Depth grows by one per list or map, and the first failure
// ends the whole conversion.
Result<QVariant> PropertyList::normalizedAt(const QVariant& value, const QString& where, int depth) {
  const QString place = where.isEmpty() ? QString() : QStringLiteral(" (at %1)").arg(where);
  if (depth > kMaxDepth) return failure(QStringLiteral("the value is nested too deeply") + place);
  if (!value.isValid()) return failure(QStringLiteral("a value is missing") + place);
  switch (value.typeId()) {
    case QMetaType::Bool:
      return success(QVariant(value.toBool()));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return success(QVariant(value.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
      const qulonglong unsignedValue = value.toULongLong();
      // Checked before the cast, which would turn 2^63 into a negative number.
      if (unsignedValue > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
        return failure(QStringLiteral("the integer %1 is too large for a property list").arg(unsignedValue) +
                       place);
      return success(QVariant(static_cast<qint64>(unsignedValue)));
    }
    case QMetaType::Double:
    case QMetaType::Float:
      return success(QVariant(value.toDouble()));
    case QMetaType::QString: {
      const QString text = value.toString();
      if (!isXmlText(text))
        return failure(QStringLiteral("the text holds a control character a property list cannot store") +
                       place);
      return success(QVariant(text));
    }
    case QMetaType::QByteArray:
      return success(QVariant(value.toByteArray()));
    case QMetaType::QDateTime: {
      const QDateTime date = value.toDateTime();
      if (!date.isValid()) return failure(QStringLiteral("the date is not valid") + place);
      // The XML form keeps whole seconds; dropping the rest here keeps a value equal to itself
      // after a write and a read.
      const qint64 ms = date.toMSecsSinceEpoch();
      // Rounds towards the past on both sides of 1970, where plain division would round negative
      // times towards zero: -1500 ms gives -(2499 / 1000) = -2, and -2000 ms gives -(2999 / 1000)
      // = -2.
      const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
      return success(QVariant(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)));
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
      QVariantList list;
      const QVariantList items = value.toList();
      list.reserve(items.size());
      for (qsizetype i = 0; i < items.size(); ++i) {
        Result<QVariant> item = normalizedAt(items.at(i), where + QStringLiteral("[%1]").arg(i), depth + 1);
        if (!item.ok) return item;
        list.append(std::move(item.value));
      }
      return success(QVariant(std::move(list)));
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
      QVariantMap map;
      const QVariantMap items = value.toMap();
      for (auto it = items.cbegin(); it != items.cend(); ++it) {
        const QString key = where.isEmpty() ? it.key() : where + QLatin1Char('.') + it.key();
        if (!isXmlText(it.key()))
          return failure(QStringLiteral("a key holds a control character a property list cannot store") +
                         place);
        Result<QVariant> item = normalizedAt(it.value(), key, depth + 1);
        if (!item.ok) return item;
        map.insert(it.key(), std::move(item.value));
      }
      return success(QVariant(std::move(map)));
    }
    default:
      return failure(QStringLiteral("values of type %1 cannot be stored in a property list")
                         .arg(QString::fromLatin1(value.metaType().name())) +
                     place);
  }
}

Result<QVariant> PropertyList::parse(const QByteArray& data) {
  if (data.isEmpty()) return failure(QStringLiteral("the property list is empty"));
  // The length goes to libplist as 32 bits; a larger size would be cut by the casts below and only
  // part of the data read.
  if (static_cast<quint64>(data.size()) > std::numeric_limits<uint32_t>::max())
    return failure(QStringLiteral("the property list is too large"));
  const bool binary = data.startsWith("bplist00");
  // Has to come before libplist sees the data: these checks refuse the nesting, the cycles and the
  // dictionary keys it cannot cope with. Anything without the binary header is taken as XML.
  const QString problem = binary ? binaryProblem(data) : xmlProblem(data);
  if (!problem.isEmpty()) return failure(problem);

  CLocaleScope cLocale;
  plist_t root = nullptr;
  if (binary)
    plist_from_bin(data.constData(), static_cast<uint32_t>(data.size()), &root);
  else
    plist_from_xml(data.constData(), static_cast<uint32_t>(data.size()), &root);
  // Frees the tree on each return below; fromNode has copied the values by then.
  const Node owner(root);
  if (!root)
    return failure(binary ? QStringLiteral("the binary property list is damaged")
                          : QStringLiteral("the document is not a valid property list"));
  QVariant value;
  QString error;
  if (!fromNode(root, &value, &error, 0)) return failure(error);
  return success(std::move(value));
}

Result<QVariant> PropertyList::readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return failure(QStringLiteral("Could not open \"") + path + QStringLiteral("\": ") + file.errorString());
  // Read at most one byte past the limit: a device or a pipe has no size to check beforehand.
  const QByteArray data = file.read(PropertyList::maximumFileSize + 1);
  // An empty array from read() can mean a failure or an empty file, and the error state tells them
  // apart; the empty file is then refused by parse().
  if (file.error() != QFileDevice::NoError)
    return failure(QStringLiteral("Could not read \"") + path + QStringLiteral("\": ") + file.errorString());
  if (data.size() > PropertyList::maximumFileSize)
    return failure(QStringLiteral("Could not read \"") + path +
                   QStringLiteral("\": the file is too large for a property list"));
  Result<QVariant> result = parse(data);
  if (!result.ok)
    result.error = QStringLiteral("Could not read \"") + path + QStringLiteral("\": ") + result.error;
  return result;
}

// Leaves xml untouched on failure. A null error is allowed: ignored then takes the message, so the
// code below can write it without checks. On success the message is cleared.
bool PropertyList::toXml(const QVariant& value, QByteArray* xml, QString* error) {
  QString ignored;
  QString& message = error ? *error : ignored;
  const Result<QVariant> normal = normalized(value);
  if (!normal.ok) {
    message = normal.error;
    return false;
  }
  // Has to last until plist_to_xml() is done, where reals are turned into text: 1.25 must not come
  // out as 1,25.
  CLocaleScope cLocale;
  const Node root = toNode(normal.value, &message);
  if (!root) return false;
  char* text = nullptr;
  uint32_t length = 0;
  plist_to_xml(root.get(), &text, &length);
  if (!text) {
    message = QStringLiteral("the property list could not be written");
    return false;
  }
  *xml = QByteArray(text, static_cast<qsizetype>(length));
  plist_to_xml_free(text);
  message.clear();
  return true;
}

bool PropertyList::writeFile(const QString& path, const QVariant& value, QString* error) {
  QString ignored;
  QString& message = error ? *error : ignored;
  // Everything is serialised before the file is touched, so a value that cannot be written never
  // costs the file that is there.
  QByteArray xml;
  if (!toXml(value, &xml, &message)) {
    message = QStringLiteral("Could not write \"") + path + QStringLiteral("\": ") + message;
    return false;
  }
  QSaveFile file(path);
  // QSaveFile writes to a temporary file, and commit() puts it in place of the target, so a
  // failure before that leaves the old file as it was. A short write counts as a failure and keeps
  // commit() from running.
  if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !file.commit()) {
    message = QStringLiteral("Could not write \"") + path + QStringLiteral("\": ") + file.errorString();
    file.cancelWriting();
    return false;
  }
  message.clear();
  return true;
}

}  // namespace platform
