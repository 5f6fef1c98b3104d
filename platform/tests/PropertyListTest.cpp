// Tests of property lists: round trips of every value type, binary input, refused values and bad input.
#include "platform/PropertyList.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <limits>

#include <fcntl.h>
#include <unistd.h>
#include <clocale>

namespace {

using platform::PropertyList;
using platform::Result;

// Whole seconds in UTC, so a value made here comes back from a property list unchanged. The time
// of day defaults to midnight.
QDateTime utc(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s), QTimeZone::utc());
}

// Writes the value as XML and parses it again. A failure of either half gives an invalid QVariant,
// so callers test isValid() instead of a separate flag. The error comes from whichever half
// failed: toXml fills it directly, a parse error is copied over.
QVariant roundTrip(const QVariant& value, QString* error = nullptr) {
  QByteArray xml;
  if (!PropertyList::toXml(value, &xml, error)) return QVariant();
  const Result<QVariant> parsed = PropertyList::parse(xml);
  if (error && !parsed.ok) *error = parsed.error;
  return parsed.ok ? parsed.value : QVariant();
}

TEST(PropertyList, EveryValueTypeRoundTrips) {
  // Mixes element types and holds an empty array and an empty dictionary, so the cases that use it
  // cover empty containers below the top level too.
  const QVariantMap nested = {
      {QStringLiteral("array"), QVariantList{QVariant(qint64(1)), QStringLiteral("two"), QVariantMap()}},
      {QStringLiteral("empty"), QVariantList()},
  };
  // The values already have the types that parsing gives, qint64 and not int for instance, because
  // the loop compares the type as well as the value.
  const struct {
    const char* name;
    QVariant value;
  } cases[] = {
      {"true", true},
      {"false", false},
      {"zero", qint64(0)},
      {"minus one", qint64(-1)},
      {"large negative", qint64(-5000000000LL)},
      {"int64 min", std::numeric_limits<qint64>::min()},
      {"int64 max", std::numeric_limits<qint64>::max()},
      {"real", 0.1},
      {"negative real", -2.5e-300},
      {"integral real", 3.0},
      {"empty text", QString()},
      {"markup and unicode", QStringLiteral("a<b>&\"c\" \u00e9 \U0001F600 ]]>")},
      {"whitespace", QStringLiteral("\tline\nnext  ")},
      {"date", utc(2024, 2, 29, 12, 34, 56)},
      {"date before 2001", utc(1990, 7, 1, 8)},
      {"data", QByteArray("\x00\x01\xff binary", 10)},
      {"empty data", QByteArray()},
      {"dictionary", nested},
      {"empty dictionary", QVariantMap()},
      {"array of dictionaries", QVariantList{nested, nested}},
  };
  for (const auto& c : cases) {
    QString error;
    const QVariant back = roundTrip(c.value, &error);
    // An invalid result can stand for failure here because none of the cases is itself an invalid
    // QVariant.
    ASSERT_TRUE(back.isValid()) << c.name << ": " << error.toStdString();
    // Equality alone is too weak, since QVariant compares numbers across types: QVariant(3.0)
    // equals QVariant(qint64(3)). The type check proves that 3.0 is written as a real and not as
    // an integer.
    EXPECT_EQ(back.typeId(), c.value.typeId()) << c.name;
    EXPECT_EQ(back, c.value) << c.name;
  }
}

// Looks at the written bytes instead of parsing them back, so the header, the plist version and
// the plain decimal spelling of a negative integer are all fixed for other readers.
TEST(PropertyList, WritesXmlVersionOneWithNegativeIntegers) {
  QByteArray xml;
  ASSERT_TRUE(PropertyList::toXml(QVariantMap{{QStringLiteral("CompressedSize"), qint64(-42)}}, &xml));
  EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\"")) << xml.constData();
  EXPECT_TRUE(xml.contains("<plist version=\"1.0\">"));
  EXPECT_TRUE(xml.contains("<integer>-42</integer>"));
}

TEST(PropertyList, ValuesAreNormalisedToTheTypesParsingGives) {
  // Two hours ahead of UTC with 999 ms: 07:08:09.999 must become 05:08:09 UTC, with the fraction
  // dropped and not rounded up to 05:08:10.
  const QDateTime withMs(QDate(2020, 5, 6), QTime(7, 8, 9, 999), QTimeZone(7200));
  // The value is an int, so this case shows that values inside a container are normalised as well:
  // it must come back as qint64(1) within a QVariantMap.
  QVariantHash hash;
  hash.insert(QStringLiteral("k"), 1);
  // The date before 1970 checks the direction of the cut. 23:59:59.500 is 500 ms before the epoch;
  // dividing -500 by 1000 in integers would give 0, which is midnight of 1970-01-01, but the
  // expected result is the second before it.
  const struct {
    const char* name;
    QVariant in;
    QVariant expected;
  } cases[] = {
      {"int", QVariant(int(-7)), QVariant(qint64(-7))},
      {"unsigned", QVariant(uint(7)), QVariant(qint64(7))},
      {"float", QVariant(1.5f), QVariant(1.5)},
      {"string list", QStringList{QStringLiteral("a"), QStringLiteral("b")},
       QVariantList{QStringLiteral("a"), QStringLiteral("b")}},
      {"hash", hash, QVariantMap{{QStringLiteral("k"), qint64(1)}}},
      {"date", withMs, QVariant(utc(2020, 5, 6, 5, 8, 9))},
      {"date before 1970", QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), QTimeZone::utc()),
       QVariant(utc(1969, 12, 31, 23, 59, 59))},
  };
  for (const auto& c : cases) {
    const Result<QVariant> normal = PropertyList::normalized(c.in);
    ASSERT_TRUE(normal.ok) << c.name << ": " << normal.error.toStdString();
    EXPECT_EQ(normal.value.typeId(), c.expected.typeId()) << c.name;
    EXPECT_EQ(normal.value, c.expected) << c.name;
    // normalized() must agree with what writing and reading really give, so both are held against
    // the same expected value.
    EXPECT_EQ(roundTrip(c.in), c.expected) << c.name;
  }
}

TEST(PropertyList, ValuesAPropertyListCannotHoldAreRefused) {
  // Covers scalars, a key, and a value nested two levels down. The unsigned maximum is 2^64 - 1,
  // while the largest integer that can be held is 2^63 - 1.
  const struct {
    const char* name;
    QVariant value;
  } cases[] = {
      {"no value", QVariant()},
      {"other type", QPoint(1, 2)},
      {"too large unsigned", QVariant(std::numeric_limits<qulonglong>::max())},
      {"control character", QStringLiteral("a\x01z")},
      {"lone surrogate", QString(QChar(0xD800))},
      {"control character in key", QVariantMap{{QStringLiteral("k\x02"), true}}},
      {"deep in a dictionary", QVariantMap{{QStringLiteral("outer"), QVariantList{true, QVariant()}}}},
      {"invalid date", QDateTime()},
      {"date after 2069", utc(2100, 1, 1)},
      {"date before 1901", utc(1800, 1, 1)},
  };
  for (const auto& c : cases) {
    // A marker instead of an empty array, so that an output cleared by a failed call can be told
    // from one that was left alone.
    QByteArray xml = "untouched";
    QString error;
    EXPECT_FALSE(PropertyList::toXml(c.value, &xml, &error)) << c.name;
    EXPECT_FALSE(error.isEmpty()) << c.name;
    EXPECT_EQ(xml, QByteArray("untouched")) << c.name;
  }
  QString error;
  // With no output buffer toXml still reports why it refuses the value.
  PropertyList::toXml(QVariantMap{{QStringLiteral("outer"), QVariantList{true, QVariant()}}}, nullptr,
                      &error);
  // The error gives the way to the bad value: key "outer", then the index counted from zero.
  // Element 0 is true, element 1 is the invalid QVariant.
  EXPECT_TRUE(error.contains(QStringLiteral("outer[1]"))) << error.toStdString();
}

// Written by another property-list writer in binary form: {Big: 2^40, Blob: <00 01 ff>, Count: -3,
// Items: [1, "two", []], Name: "Medium Compression", Nested: {k: "v"}, Off: false, On: true,
// Ratio: 0.5, When: 2021-03-04T05:06:07Z}.
const char kBinaryFixture[] =
    "62706c6973743030da0102030405060708090a0b0c0d0e1213161718195342696754426c6f6255436f756e74554974656d73544e"
    "616d65564e6573746564534f6666524f6e55526174696f545768656e130000010000000000430001ff13fffffffffffffffda30f"
    "101110015374776fa05f10124d656469756d20436f6d7072657373696f6ed11415516b51760809233fe00000000000003341c2f8"
    "511f800000081d21262c32373e42454b50595d666a6c707186898b8d8e8f98000000000000010100000000000000"
    "1a000000000000000000000000000000a1";

TEST(PropertyList, ReadsBinaryPropertyLists) {
  // The pieces of the fixture are adjacent string literals, which the compiler joins into one hex
  // string.
  const Result<QVariant> result = PropertyList::parse(QByteArray::fromHex(kBinaryFixture));
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  // toMap() gives an empty map if the top level is not a dictionary, and then the lookups below
  // fail.
  const QVariantMap map = result.value.toMap();
  EXPECT_EQ(map.value(QStringLiteral("Count")), QVariant(qint64(-3)));
  // 2^40 does not fit in 32 bits, so a reader that narrows integers fails here.
  EXPECT_EQ(map.value(QStringLiteral("Big")), QVariant(qint64(1) << 40));
  EXPECT_EQ(map.value(QStringLiteral("Name")), QVariant(QStringLiteral("Medium Compression")));
  EXPECT_EQ(map.value(QStringLiteral("Ratio")), QVariant(0.5));
  EXPECT_EQ(map.value(QStringLiteral("On")), QVariant(true));
  EXPECT_EQ(map.value(QStringLiteral("Off")), QVariant(false));
  // The length is given because the data begins with a zero byte; without it the array would end
  // there and be empty.
  EXPECT_EQ(map.value(QStringLiteral("Blob")), QVariant(QByteArray("\x00\x01\xff", 3)));
  EXPECT_EQ(map.value(QStringLiteral("When")), QVariant(utc(2021, 3, 4, 5, 6, 7)));
  EXPECT_EQ(map.value(QStringLiteral("Items")),
            QVariant(QVariantList{qint64(1), QStringLiteral("two"), QVariantList()}));
  EXPECT_EQ(map.value(QStringLiteral("Nested")),
            QVariant(QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}));
}

// A binary property list of arrays nested `depth` deep (object i holds object i + 1); with
// cycle the innermost array holds the outermost again.
QByteArray nestedBinary(quint32 depth, bool cycle = false) {
  // Fills the array from its last byte to its first, taking the low eight bits each round.
  // bigEndian(258, 4) gives 00 00 01 02.
  auto bigEndian = [](quint64 value, int size) {
    QByteArray out(size, '\0');
    for (int i = size - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<char>(value & 0xFF);
    return out;
  };
  // The header is eight bytes long, so object 0 starts at offset 8.
  QByteArray data = "bplist00";
  QList<quint64> offsets;
  for (quint32 i = 0; i < depth; ++i) {
    // Must be noted before the object's bytes are appended. An array with one element takes five
    // bytes, a marker and a four-byte reference, so the offsets run 8, 13, 18 and so on.
    offsets << static_cast<quint64>(data.size());
    const bool last = i + 1 == depth;
    // For depth 3 the objects are: 0 holds 1, 1 holds 2, and 2 is empty. With cycle, object 2 is
    // written by the other branch and refers to object 0.
    if (last && !cycle) {
      // The low four bits of an array marker are its element count: A0 is an empty array, A1 an
      // array of one.
      data += '\xA0';
    } else {
      data += '\xA1';
      data += bigEndian(last ? 0 : i + 1, 4);
    }
  }
  // Taken before the offsets are appended, as the trailer has to name where the table begins.
  const quint64 table = static_cast<quint64>(data.size());
  for (quint64 offset : offsets) data += bigEndian(offset, 4);
  // Start of the 32-byte trailer: six zero bytes, two size bytes, then three eight-byte numbers.
  data += QByteArray(6, '\0');
  data += '\x04';  // offset size
  data += '\x04';  // reference size
  // The object count, the index of the top object and the position of the offset table. The
  // four-byte references and offsets leave room for the 200000 objects that one test asks for.
  data += bigEndian(depth, 8) + bigEndian(0, 8) + bigEndian(table, 8);
  return data;
}

TEST(PropertyList, NestedBinaryListsWithinTheLimitAreRead) {
  const Result<QVariant> result = PropertyList::parse(nestedBinary(100));
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  QVariant level = result.value;
  // Starts at 1 for the outermost array and adds one for each array found inside. The innermost is
  // empty, which ends the loop, so a complete result counts exactly 100.
  int depth = 1;
  while (!level.toList().isEmpty()) {
    level = level.toList().first();
    ++depth;
  }
  EXPECT_EQ(depth, 100);
}

// A binary property list of one dictionary whose only key is the given encoded text object
// (marker byte and contents), with the value true.
QByteArray binaryDictionaryWithKey(const QByteArray& keyObject) {
  QByteArray data = "bplist00";
  // The references are one byte each, matching the reference size written in the trailer.
  data += "\xD1\x01\x02";  // dictionary of one pair: key object 1, value object 2
  // Offsets are kept in a single byte, so the key object must be short enough for the table to
  // start below 256. With a three-byte key, the key lies at 11, the value at 14 and the table at
  // 15.
  const char keyOffset = static_cast<char>(data.size());
  data += keyObject;
  const char valueOffset = static_cast<char>(data.size());
  data += '\x09';  // true
  const char table = static_cast<char>(data.size());
  // First table entry: object 0, the dictionary, follows directly after the eight-byte header.
  data += '\x08';
  data += keyOffset;
  data += valueOffset;
  data += QByteArray(6, '\0');
  data += "\x01\x01";  // offset and reference size
  // Three eight-byte big-endian numbers, each spelled as zeros and a low byte: three objects, top
  // object 0, and the table's offset.
  data += QByteArray(7, '\0') + '\x03' + QByteArray(8, '\0') + QByteArray(7, '\0') + table;
  return data;
}

TEST(PropertyList, BinaryDictionaryKeysMustBeTextWithoutZeroCharacters) {
  const struct {
    const char* name;
    // The marker's low four bits count characters, not bytes, so 62 is followed by four bytes of
    // UTF-16. The ASCII literals are split after the marker because a hex escape would otherwise
    // swallow the letters a and b as further digits.
    QByteArray keyObject;
    const char* key;  // nullptr: refused
  } cases[] = {
      {"ASCII key",
       QByteArray("\x52"
                  "ab",
                  3),
       "ab"},
      {"UTF-16 key", QByteArray("\x62\x00\x61\x00\x62", 5), "ab"},
      {"ASCII key with a zero byte",
       QByteArray("\x53"
                  "a\0b",
                  4),
       nullptr},
      {"UTF-16 key with a zero character", QByteArray("\x62\x00\x61\x00\x00", 5), nullptr},
      {"integer key", QByteArray("\x10\x05", 2), nullptr},
  };
  for (const auto& c : cases) {
    const Result<QVariant> result = PropertyList::parse(binaryDictionaryWithKey(c.keyObject));
    EXPECT_EQ(result.ok, c.key != nullptr) << c.name << ": " << result.error.toStdString();
    // A wrong outcome has already been reported above, so the value is compared just where there
    // is one to compare.
    if (c.key && result.ok) {
      EXPECT_EQ(result.value, QVariant(QVariantMap{{QString::fromLatin1(c.key), true}})) << c.name;
    }
  }
}

TEST(PropertyList, BadInputGivesAnErrorValue) {
  const QByteArray binary = QByteArray::fromHex(kBinaryFixture);
  // Serves two cases. Left open, the input is also truncated. Closed, by replacing each "<" with
  // "</" in a copy, the document is well formed, so only its depth can be the reason for refusing
  // it.
  QByteArray deep;
  for (int i = 0; i < 2000; ++i) deep += "<array>";
  const struct {
    const char* name;
    QByteArray data;
  } cases[] = {
      {"empty", QByteArray()},
      {"text", "not a property list"},
      {"truncated XML", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><integer>1</inte"},
      {"key without value end", "<plist version=\"1.0\"><dict><key>a</key>"},
      {"other root", "<?xml version=\"1.0\"?><html><body/></html>"},
      {"bare dictionary", "<dict><key>a</key><true/></dict>"},
      {"binary header only", "bplist00"},
      {"truncated binary", binary.left(binary.size() / 2)},
      {"binary without trailer", binary.left(binary.size() - 1)},
      {"binary with garbage", QByteArray("bplist00") + QByteArray(64, '\xff')},
      {"deep nesting", "<plist version=\"1.0\">" + deep},
      {"deep binary nesting", nestedBinary(200000)},
      {"binary cycle", nestedBinary(3, true)},
      {"deep nesting closed",
       "<plist version=\"1.0\">" + deep + QByteArray(deep).replace("<", "</") + "</plist>"},
  };
  for (const auto& c : cases) {
    const Result<QVariant> result = PropertyList::parse(c.data);
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_FALSE(result.error.isEmpty()) << c.name;
    // A failed parse must not hand out the part that it had already read.
    EXPECT_FALSE(result.value.isValid()) << c.name;
  }
}

// Gives each test its own folder, which QTemporaryDir removes together with its contents when the
// fixture is destroyed.
class PropertyListFileTest : public ::testing::Test {
 protected:
  QTemporaryDir m_dir{QDir(testsupport::testHome()).filePath(QStringLiteral("plist-XXXXXX"))};
  QString path(const QString& name) const { return m_dir.filePath(name); }
};

TEST_F(PropertyListFileTest, WriteReplacesTheFileAtomically) {
  const QString file = path(QStringLiteral("clt.plist"));
  // The two lists differ in their number, so the contents tell which version of the file was read.
  const QVariantMap first = {{QStringLiteral("OriginalSize"), qint64(100)}};
  const QVariantMap second = {{QStringLiteral("OriginalSize"), qint64(200)}};
  ASSERT_TRUE(PropertyList::writeFile(file, first));

  // A reader that opened the old file keeps reading the old file: the new one replaced it.
  const int reader = ::open(QFile::encodeName(file).constData(), O_RDONLY);
  ASSERT_GE(reader, 0);
  // Written while the old file is still open. Writing in place would change what the open
  // descriptor reads.
  ASSERT_TRUE(PropertyList::writeFile(file, second));
  char buffer[4096];
  // One call is enough, since this list of one entry is far smaller than the buffer.
  const ssize_t got = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  EXPECT_EQ(PropertyList::parse(QByteArray(buffer, static_cast<qsizetype>(got))).value, QVariant(first));
  EXPECT_EQ(PropertyList::readFile(file).value, QVariant(second));
  // Hidden files are listed too, so a temporary file left behind under a dotted name would be
  // noticed.
  EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("clt.plist")});

  // A value that cannot be written leaves the file as it was.
  QString error;
  EXPECT_FALSE(PropertyList::writeFile(file, QVariantMap{{QStringLiteral("bad"), QPoint()}}, &error));
  EXPECT_TRUE(error.contains(file));
  EXPECT_EQ(PropertyList::readFile(file).value, QVariant(second));
}

TEST_F(PropertyListFileTest, FileErrorsNameThePath) {
  const QString missing = path(QStringLiteral("missing.plist"));
  const Result<QVariant> read = PropertyList::readFile(missing);
  EXPECT_FALSE(read.ok);
  EXPECT_TRUE(read.error.contains(missing));

  // A device without end is refused once it passes the size limit, not read into memory.
  const Result<QVariant> endless = PropertyList::readFile(QStringLiteral("/dev/zero"));
  EXPECT_FALSE(endless.ok);
  EXPECT_TRUE(endless.error.contains(QStringLiteral("too large"))) << endless.error.toStdString();

  QString error;
  // writeFile does not create missing parent folders; it fails and names the full path.
  EXPECT_FALSE(
      PropertyList::writeFile(path(QStringLiteral("no/such/folder/x.plist")), QVariantMap(), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("no/such/folder/x.plist")));
}

// QCoreApplication applies the user's locale to the C library; with a decimal comma, reals
// must still be read and written with a point.
TEST_F(PropertyListFileTest, RealsIgnoreTheProcessLocale) {
  // Needs both the tool and the locale's source text. Where either is missing the test is skipped,
  // not failed.
  const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
  if (localedef.isEmpty() || !QFile::exists(QStringLiteral("/usr/share/i18n/locales/de_DE")))
    GTEST_SKIP() << "cannot build a decimal-comma locale here";
  // The locale is built in the test's own folder, so the system's locales stay untouched.
  const QString locales = path(QStringLiteral("locales"));
  QDir().mkpath(locales);
  // execute() waits for the tool and returns its exit code, or a negative number if it could not
  // start or crashed, so one comparison covers all of these.
  if (QProcess::execute(localedef, {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                    QStringLiteral("UTF-8"), locales + QStringLiteral("/de_DE.UTF-8")}) != 0)
    GTEST_SKIP() << "localedef failed";
  const QByteArray savedPath = qgetenv("LOCPATH");
  // Has to be set before setlocale, which consults it when it loads the locale.
  qputenv("LOCPATH", QFile::encodeName(locales));
  // Copied into a std::string because the returned buffer may be overwritten by the next setlocale
  // call.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    qputenv("LOCPATH", savedPath);
    GTEST_SKIP() << "the built locale does not load";
  }
  // The results are only collected here and checked after the locale is restored. A failing ASSERT
  // returns at once and would leave the decimal comma in force for later tests.
  const Result<QVariant> parsed = PropertyList::parse("<plist version=\"1.0\"><real>1.25</real></plist>");
  QByteArray xml;
  const bool written = PropertyList::toXml(QVariant(0.75), &xml);
  std::setlocale(LC_ALL, saved.c_str());
  // A null array means that the variable was not set before, which differs from set but empty, so
  // it is removed again.
  if (savedPath.isNull())
    qunsetenv("LOCPATH");
  else
    qputenv("LOCPATH", savedPath);

  ASSERT_TRUE(parsed.ok);
  // A conversion that follows the locale would stop at the point and give 1. Both test numbers are
  // exact in binary, so they can be compared directly.
  EXPECT_EQ(parsed.value, QVariant(1.25));
  ASSERT_TRUE(written);
  EXPECT_TRUE(xml.contains("<real>0.75</real>")) << xml.constData();
}

}  // namespace
