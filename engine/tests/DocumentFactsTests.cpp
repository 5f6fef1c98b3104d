// Facts read from PDF files with qpdf and poppler: protection, dates, the inspector's entries and
// counts, and first-page thumbnails.
#include <engine/DocumentFacts.h>
#include <engine/PageThumbnail.h>

#include <gtest/gtest.h>

#include <CaseName.h>
#include <DocumentFixture.h>
#include <TempDir.h>
#include <TestPdf.h>

#include <QFile>
#include <QTimeZone>

namespace {

using testsupport::Protection;

// Checks what the engine reads out of small PDF files that the tests write themselves: whether a
// file opens and what its protection permits, its dates, its information entries and counts, and a
// picture of its first page. The file-based tests build a path in a scratch folder, write a
// document there with chosen options, then hand the path to the engine and compare the answer with
// those options. Only the parsing of date texts is checked without a file. Failed reads are
// checked as well, with locked, missing, empty and non-PDF inputs.
QString inside(const testsupport::TempDir& folder, const char* name) {
  return QFile::decodeName(folder.path(name).c_str());
}

// A failed write is reported here with its error text, but the test goes on, because a fatal
// assertion cannot be used in a function that returns a value. Callers therefore wrap the call in
// ASSERT_TRUE, so that nothing is read from a file that was not written.
bool writeDocument(const QString& path, const testsupport::DocumentOptions& options) {
  std::string error;
  const bool written = testsupport::writeDocument(QFile::encodeName(path).toStdString(), options, &error);
  EXPECT_TRUE(written) << error;
  return written;
}

// One protection, the password offered for it, and the facts expected back. `opened` also decides
// the expected page count and whether an error text is expected.
struct FactsCase {
  const char* name;
  Protection protection;
  const char* password;
  bool opened;
  bool locked;
  bool copying, printing, commenting;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FactsCase. Failure messages then show the case's name instead of its raw bytes.
void PrintTo(const FactsCase& c, std::ostream* os) {
  *os << c.name;
}

// A printing restriction does not stop the file from opening with an empty password, and the owner
// password lifts it. A missing and a wrong open password give the same facts: not opened, locked,
// and all three permissions still true, since no restriction could be read.
const FactsCase kFactsCases[] = {
    {"plain", Protection::none, "", true, false, true, true, true},
    {"printing forbidden", Protection::ownerRestrictsPrinting, "", true, false, true, false, true},
    {"printing forbidden, owner password given", Protection::ownerRestrictsPrinting, "owner", true, false,
     true, true, true},
    {"open password missing", Protection::userPassword, "", false, true, true, true, true},
    {"open password wrong", Protection::userPassword, "guess", false, true, true, true, true},
    {"open password given", Protection::userPassword, "secret", true, false, true, true, true},
};

class DocumentFactsOf : public testing::TestWithParam<FactsCase> {};

TEST_P(DocumentFactsOf, protection) {
  const FactsCase& c = GetParam();
  testsupport::TempDir scratch;
  const QString path = inside(scratch, "doc.pdf");
  ASSERT_TRUE(writeDocument(path, {.pages = 2, .protection = c.protection}));
  const auto facts = engine::readDocumentFacts(path, QString::fromLatin1(c.password));
  EXPECT_EQ(facts->opened, c.opened);
  EXPECT_EQ(facts->isLocked, c.locked);
  EXPECT_EQ(facts->allowsCopying, c.copying);
  EXPECT_EQ(facts->allowsPrinting, c.printing);
  EXPECT_EQ(facts->allowsCommenting, c.commenting);
  // Two pages are written, so a readable file gives 2, while a locked one must give 0.
  EXPECT_EQ(facts->pageCount, c.opened ? 2 : 0);
  EXPECT_EQ(facts->error.isEmpty(), c.opened);
}

INSTANTIATE_TEST_SUITE_P(Cases, DocumentFactsOf, testing::ValuesIn(kFactsCases), testsupport::CaseName());

// Failing to open is not the same as being locked: plain text gives an error but must not be
// reported as locked, which would suggest that a password could help.
TEST(DocumentFacts, ofAFileThatIsNoPdf) {
  testsupport::TempDir scratch;
  const QString path = inside(scratch, "not.pdf");
  ASSERT_TRUE(enginetest::writeFile(path, "just text"));
  const auto facts = engine::readDocumentFacts(path);
  EXPECT_FALSE(facts->opened);
  EXPECT_FALSE(facts->isLocked);
  EXPECT_FALSE(facts->error.isEmpty());
  EXPECT_FALSE(engine::readDocumentFacts(inside(scratch, "missing.pdf"))->opened);
}

TEST(DocumentFacts, datesOfTheInformationEntries) {
  testsupport::TempDir scratch;
  const QString path = inside(scratch, "doc.pdf");
  ASSERT_TRUE(writeDocument(
      path, {.info = {{"CreationDate", "D:20240131120000+01'00'"}, {"ModDate", "D:20240201083000Z"}}}));
  const auto facts = engine::readDocumentFacts(path);
  ASSERT_TRUE(facts->creationDate.has_value());
  ASSERT_TRUE(facts->modificationDate.has_value());
  // Both sides are compared in UTC, so the zone in the text has to be applied: 12:00 at +01'00' is
  // 11:00 UTC.
  EXPECT_EQ(facts->creationDate->toUTC(), QDateTime(QDate(2024, 1, 31), QTime(11, 0), QTimeZone::utc()));
  EXPECT_EQ(facts->modificationDate->toUTC(), QDateTime(QDate(2024, 2, 1), QTime(8, 30), QTimeZone::utc()));
}

TEST(DocumentFacts, pdfDateTexts) {
  const auto utc = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
  };
  // Parts left out take their lowest value, so "D:2024" is midnight on 1 January. The "D:" prefix
  // and the last apostrophe may be missing, and a text without a zone counts as UTC. An offset is
  // taken away to reach UTC: 12:34:56 at -05'30' is 18:04:56. Month 13, plain words and empty text
  // give no date.
  const std::pair<const char*, std::optional<QDateTime>> cases[] = {
      {"D:2024", utc(2024, 1, 1)},
      {"D:20240131", utc(2024, 1, 31)},
      {"20240131123456", utc(2024, 1, 31, 12, 34, 56)},
      {"D:20240131123456Z", utc(2024, 1, 31, 12, 34, 56)},
      {"D:20240131123456-05'30'", utc(2024, 1, 31, 18, 4, 56)},
      {"D:20240131123456+01'00", utc(2024, 1, 31, 11, 34, 56)},
      {"D:20241331", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    const auto parsed = engine::parsePdfDate(QString::fromLatin1(text));
    // Fatal, because the next step dereferences `expected` whenever a date was parsed. When both
    // are empty there is nothing more to compare.
    ASSERT_EQ(parsed.has_value(), expected.has_value()) << text;
    if (parsed) {
      EXPECT_EQ(parsed->toUTC(), *expected) << text;
    }
  }
}

// The keywords are written as a list and must come back as one text joined with ", ". The title
// holds accented letters, so its encoding has to survive both writing and reading.
TEST(DocumentInformation, entriesAndCounts) {
  testsupport::TempDir scratch;
  const QString path = inside(scratch, "doc.pdf");
  ASSERT_TRUE(writeDocument(path, {.pages = 3,
                                   .info = {{"Author", "Ada"},
                                            {"Title", "Report \u00e9t\u00e9"},
                                            {"Subject", "Sizes"},
                                            {"Creator", "Writer"},
                                            {"Producer", "qpdf"}},
                                   .keywordList = {"alpha", "beta"},
                                   .annotationsPerPage = {2, 0, 3}}));
  const engine::DocumentInformation info = engine::readDocumentInformation(path);
  ASSERT_TRUE(info.opened);
  EXPECT_EQ(info.pageCount, 3);
  // The sum over all pages, 2 + 0 + 3, with a page without annotations in the middle.
  EXPECT_EQ(info.annotationCount, 5);
  EXPECT_EQ(info.author, QStringLiteral("Ada"));
  EXPECT_EQ(info.title, QStringLiteral("Report \u00e9t\u00e9"));
  EXPECT_EQ(info.subject, QStringLiteral("Sizes"));
  EXPECT_EQ(info.keywords, QStringLiteral("alpha, beta"));
  EXPECT_EQ(info.creator, QStringLiteral("Writer"));
  EXPECT_EQ(info.producer, QStringLiteral("qpdf"));
}

TEST(DocumentInformation, keywordsAsTextMissingEntriesAndNoFile) {
  testsupport::TempDir scratch;
  const QString withText = inside(scratch, "text.pdf");
  ASSERT_TRUE(writeDocument(withText, {.info = {{"Keywords", "alpha, beta"}}}));
  const engine::DocumentInformation text = engine::readDocumentInformation(withText);
  // A viewer shows a keywords text as a list holding that text.
  EXPECT_EQ(text.keywords, QStringLiteral("alpha, beta"));
  // An entry the file lacks reads as a dash, not as an empty text.
  for (const QString& entry : {text.author, text.title, text.subject, text.creator, text.producer})
    EXPECT_EQ(entry, QStringLiteral("-"));

  const QString locked = inside(scratch, "locked.pdf");
  // The same locked file is read without and then with its password, so the password alone makes
  // the difference.
  ASSERT_TRUE(writeDocument(locked, {.protection = Protection::userPassword}));
  EXPECT_FALSE(engine::readDocumentInformation(locked).opened);
  EXPECT_TRUE(engine::readDocumentInformation(locked, QStringLiteral("secret")).opened);
  EXPECT_FALSE(engine::readDocumentInformation(inside(scratch, "missing.pdf")).opened);
}

TEST(Thumbnail, ofTheFirstPage) {
  testsupport::TempDir scratch;
  const QString path = inside(scratch, "doc.pdf");
  ASSERT_TRUE(writeDocument(path, {.pages = 2}));
  const auto result = engine::renderFirstPageThumbnail(path, QString(), 512);
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  const engine::Thumbnail& thumbnail = result.value;
  // The 512 limits the longer side and the other side keeps the proportion: 612 × 512 / 792 =
  // 395.6, rounded to 396.
  EXPECT_EQ(thumbnail.width, 396);  // 612 × 792 points
  EXPECT_EQ(thumbnail.height, 512);
  // The size is counted with the bytes per line, not with four times the width, so rows may carry
  // padding.
  ASSERT_EQ(thumbnail.rgba.size(), thumbnail.bytesPerLine * thumbnail.height);
  // The top left corner is white paper.
  EXPECT_EQ(QByteArray(thumbnail.rgba.constData(), 4), QByteArray("\xff\xff\xff\xff", 4));
}

TEST(Thumbnail, ofFilesThatCannotBeRendered) {
  testsupport::TempDir scratch;
  const QString locked = inside(scratch, "locked.pdf");
  ASSERT_TRUE(writeDocument(locked, {.protection = Protection::userPassword}));
  EXPECT_FALSE(engine::renderFirstPageThumbnail(locked, QString(), 512).ok);
  EXPECT_TRUE(engine::renderFirstPageThumbnail(locked, QStringLiteral("secret"), 512).ok);
  const QString empty = inside(scratch, "empty.pdf");
  // A document without pages has no first page to draw, so it must fail even though no password is
  // involved.
  ASSERT_TRUE(writeDocument(empty, {.pages = 0}));
  EXPECT_FALSE(engine::renderFirstPageThumbnail(empty, QString(), 512).ok);
  const QString text = inside(scratch, "text.pdf");
  ASSERT_TRUE(enginetest::writeFile(text, "just text"));
  const auto result = engine::renderFirstPageThumbnail(text, QString(), 512);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.isEmpty());
}

}  // namespace
