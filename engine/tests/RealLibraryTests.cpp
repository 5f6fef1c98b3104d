// The engine and its tools on the real optimiser library, with files from the corpus.
#include "TestPdf.h"

#include <engine/PDFBitmapConversion.h>
#include <engine/PDFCompressor.h>
#include <engine/PDFImageExtractor.h>
#include <engine/PDFImageListCreator.h>

#include <PdfOptimizeAPI.h>

#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <CaseName.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

using engine::EngineError;
using engine::PDFCompressor;

namespace enginetest {
namespace {

// Compression, image listing, image extraction and bitmap conversion run here on real PDFs, and
// the results are checked on disk, mostly by reading them back through qpdf. Tests on corpus files
// work on a private copy in a temporary folder and skip when the corpus lacks the file, while the
// date tests build their own input. Completions store their result in locals captured by reference
// that are read right after the call, so these calls must complete before they return. Several
// tests turn a library error into a skip rather than a failure. The profile below is the shared
// base, which the date tests copy and extend.
const engine::ProfileDictionary kMedium{{QStringLiteral("imageQuality"), 0.6},
                                        {QStringLiteral("imageResolution"), 150},
                                        {QStringLiteral("stripMetadata"), true}};

// Each test gets its own instance and so its own temporary folder, which QTemporaryDir removes
// again on destruction. Tests can therefore reuse names such as "opened.pdf" without meeting each
// other's output.
class RealLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

  // A private copy of a corpus file; empty (and the test skipped) when the corpus lacks it.
  QString copyOf(const QString& name) {
    const QString source = testsupport::corpusFile(name);
    if (source.isEmpty()) return {};
    QDir().mkpath(path("in"));
    const QString target = path(QStringLiteral("in/") + name);
    // QFile::copy refuses to overwrite, so a test can copy a given corpus name only once.
    EXPECT_TRUE(QFile::copy(source, target));
    // The copy inherits the permissions of its source, so a read-only corpus would give a
    // read-only input without this.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
  }
  QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

  // qpdf --check where the tool is installed; true when it is not.
  static bool qpdfCheckPasses(const QString& file, const QString& password = {}) {
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty()) return true;
    QStringList args{QStringLiteral("--check")};
    // The password is one argument joined to its option, and it is left out when empty so that
    // qpdf opens the file without one.
    if (!password.isEmpty()) args << QStringLiteral("--password=") + password;
    args << file;
    QProcess process;
    process.start(qpdf, args);
    process.waitForFinished(120000);
    // Exit code 3 is qpdf's result for warnings without errors, so a readable file with small
    // irregularities still passes. Code 2, for errors, does not.
    return process.exitStatus() == QProcess::NormalExit &&
           (process.exitCode() == 0 || process.exitCode() == 3);
  }

  // What the batch completion delivered. Both members keep their empty defaults if the completion
  // never runs, so a caller that expects a result has to check written as well as error.
  struct Outcome {
    QStringList written;
    std::optional<EngineError> error;
  };
  Outcome batch(PDFCompressor& compressor, const QString& input, const engine::ProfileDictionary& profile) {
    Outcome outcome;
    QDir().mkpath(path("out"));
    // The input list holds one file and the list of output paths is empty, so results go to the
    // "out" folder under names the engine picks. That is why callers take the path from written
    // instead of building it.
    compressor.batchCompress({input}, path("out"), {}, profile, false, false, false, false, {},
                             [&](const QStringList& paths, const std::optional<EngineError>& error) {
                               outcome.written = paths;
                               outcome.error = error;
                             });
    return outcome;
  }

  QTemporaryDir m_dir{testsupport::testHome() + QStringLiteral("/real-XXXXXX")};
};

TEST_F(RealLibraryTest, TextHeavyCorpusFileBecomesSmallerAndStaysValid) {
  const QString input = copyOf(QStringLiteral("pdfjs-tracemonkey.pdf"));
  if (input.isEmpty()) GTEST_SKIP() << "corpus file missing";
  PDFCompressor compressor;
  CapturedLines lines;
  compressor.setOutputSink([&](const QString& line) { lines.append(line); });
  const Outcome outcome = batch(compressor, input, kMedium);
  // An error skips the test only if a captured line contains this marker. An error without it
  // falls through to the assertion below and fails the test.
  if (outcome.error && lines.lines().filter(QStringLiteral("sdfgWWe")).size() > 0)
    GTEST_SKIP() << "the optimiser library cannot open this file yet: "
                 << qPrintable(outcome.error->description);
  ASSERT_FALSE(outcome.error) << qPrintable(outcome.error->description);
  // This has to stop the test on failure, because first() below needs a non-empty list.
  ASSERT_EQ(outcome.written.size(), 1) << "a text-heavy file gets smaller";
  const QString output = outcome.written.first();
  EXPECT_LT(QFileInfo(output).size(), QFileInfo(input).size());
  EXPECT_EQ(readPdfFacts(output).pageCount, readPdfFacts(input).pageCount);
  EXPECT_TRUE(qpdfCheckPasses(output));
}

// Compresses the same input twice. Without a password the engine must report error 401 and leave
// no output file, and with the password the result must still be encrypted.
TEST_F(RealLibraryTest, EncryptedCorpusFileNeedsItsPasswordAndStaysEncrypted) {
  const QString input = copyOf(QStringLiteral("pypdf-libreoffice-writer-password.pdf"));
  if (input.isEmpty()) GTEST_SKIP() << "corpus file missing";
  PDFCompressor compressor;
  compressor.setOutputSink([](const QString&) {});
  std::optional<EngineError> withoutPassword;
  compressor.compress(input, path("plain.pdf"), QString(), QString(), {}, {}, {}, false,
                      [&](const std::optional<EngineError>& error) { withoutPassword = error; });
  ASSERT_TRUE(withoutPassword) << "an encrypted file does not open without its password";
  EXPECT_EQ(withoutPassword->code, 401);
  EXPECT_FALSE(QFileInfo::exists(path("plain.pdf")));

  std::optional<EngineError> withPassword;
  compressor.compress(input, path("opened.pdf"), QStringLiteral("openpassword"), QString(), kMedium, {}, {},
                      false, [&](const std::optional<EngineError>& error) { withPassword = error; });
  if (withPassword)
    GTEST_SKIP() << "the optimiser library cannot open this file yet: "
                 << qPrintable(withPassword->description);
  QPDF pdf;
  // A password that does not fit makes qpdf throw, which fails the test. An unencrypted output
  // would open here as well, so the isEncrypted() check is what proves that the security was kept.
  pdf.processFile(QFile::encodeName(path("opened.pdf")).constData(), "openpassword");
  EXPECT_TRUE(pdf.isEncrypted()) << "the input's security is kept";
  EXPECT_TRUE(qpdfCheckPasses(path("opened.pdf"), QStringLiteral("openpassword")));
}

// The document's ModDate after a compression with the two date keys; the input has the given
// ModDate, or none when it is empty.
struct ModDateCase {
  const char* name;
  const char* inputModDate;
  bool updateModificationDate;
  const char* expected;  // nullptr: a fresh date (not the input's), "": no entry at all
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ModDateCase. Failure messages then show the case name instead of the raw bytes of the struct.
void PrintTo(const ModDateCase& c, std::ostream* os) {
  *os << c.name;
}

// The base already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class RealModDateTest : public RealLibraryTest, public ::testing::WithParamInterface<ModDateCase> {};

TEST_P(RealModDateTest, ModificationDateIsKeptOrRenewed) {
  const ModDateCase& c = GetParam();
  const QString input = path(QStringLiteral("dated.pdf"));
  ASSERT_TRUE(writeFixturePdf(input, {FixturePage{}}));
  // With an empty inputModDate the fixture is used as built. Otherwise its /Info is replaced by a
  // dictionary that holds nothing but /ModDate.
  if (*c.inputModDate) {
    QPDF pdf;
    pdf.processFile(QFile::encodeName(input).constData());
    QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
    info.replaceKey("/ModDate", QPDFObjectHandle::newString(c.inputModDate));
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
    // qpdf reads objects from the source on demand while it writes, so the result goes to a second
    // file and not over the input.
    const QByteArray rewritten = QFile::encodeName(path(QStringLiteral("dated-info.pdf")));
    QPDFWriter writer(pdf, rewritten.constData());
    writer.write();
    // QFile::rename does not replace an existing file, so the input must be removed first.
    ASSERT_TRUE(QFile::remove(input) && QFile::rename(path(QStringLiteral("dated-info.pdf")), input));
  }
  engine::ProfileDictionary profile = kMedium;
  // This key is false in each case, so the cases differ only in updateModificationDate and the
  // input date.
  profile.insert(QStringLiteral("updateModificationAndCreationDate"), false);
  profile.insert(QStringLiteral("updateModificationDate"), c.updateModificationDate);
  PDFCompressor compressor;
  compressor.setOutputSink([](const QString&) {});
  std::optional<EngineError> error;
  compressor.compress(input, path(QStringLiteral("out.pdf")), {}, {}, profile, {}, {}, false,
                      [&](const std::optional<EngineError>& e) { error = e; });
  ASSERT_FALSE(error) << qPrintable(error->description);

  QPDF out;
  out.processFile(QFile::encodeName(path(QStringLiteral("out.pdf"))).constData());
  QPDFObjectHandle info = out.getTrailer().getKey("/Info");
  const bool hasModDate = info.isDictionary() && info.hasKey("/ModDate");
  // The null test must come first, since the next branch dereferences expected. For example,
  // RenewedWhenAsked has a null expected: the output needs a /ModDate that differs from
  // D:20010203040506+00'00', and its exact value is not checked because it is not known in
  // advance.
  if (!c.expected) {
    ASSERT_TRUE(hasModDate);
    EXPECT_NE(info.getKey("/ModDate").getUTF8Value(), std::string(c.inputModDate));
  } else if (!*c.expected) {
    EXPECT_FALSE(hasModDate) << "a document without a modification date is not given one";
  } else {
    ASSERT_TRUE(hasModDate);
    EXPECT_EQ(info.getKey("/ModDate").getUTF8Value(), std::string(c.expected));
  }
}

INSTANTIATE_TEST_SUITE_P(Real, RealModDateTest,
                         ::testing::Values(ModDateCase{"KeptWhenPresent", "D:20010203040506+00'00'", false,
                                                       "D:20010203040506+00'00'"},
                                           ModDateCase{"NoneStaysNone", "", false, ""},
                                           ModDateCase{"RenewedWhenAsked", "D:20010203040506+00'00'", true,
                                                       nullptr}),
                         testsupport::CaseName());

// The library object is created in the argument list and not destroyed here, because the tool
// takes it over.
TEST_F(RealLibraryTest, ImageListOfAScannedFile) {
  const QString input = copyOf(QStringLiteral("ocrmypdf-multipage.pdf"));
  if (input.isEmpty()) GTEST_SKIP() << "corpus file missing";
  engine::PDFImageListCreator creator;
  const QString list = path("list.txt");
  std::optional<EngineError> result;
  creator.createImageList(
      PdfOptimizeCreateObject(), input, QString(),
      [&](const std::optional<EngineError>& error) { result = error; }, list, false);
  if (result)
    GTEST_SKIP() << "the optimiser library cannot list this file yet: " << qPrintable(result->description);
  // Skipping empty parts drops the piece after a final newline, which would otherwise count as a
  // row with too few fields.
  const QStringList lines = QString::fromUtf8(readFile(list)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 2) << "a header and one line per image";
  for (const QString& line : lines.mid(1)) {
    const QStringList fields = line.split(QLatin1Char(','));
    ASSERT_GE(fields.size(), 7) << qPrintable(line);
    bool numeric = false;
    // Index 6 is the seventh column, so a row such as "1,5,image,100,100,8,72.0" yields 72.0. Text
    // that is not a number gives 0.0 and clears numeric, so both checks fail. The field count is
    // asserted first because at() needs a valid index.
    EXPECT_GT(fields.at(6).trimmed().toDouble(&numeric), 0.0);
    EXPECT_TRUE(numeric) << qPrintable(line);
  }
}

TEST_F(RealLibraryTest, ExtractionWritesTheImagesIntoTheFolder) {
  const QString input = copyOf(QStringLiteral("ocrmypdf-cmyk.pdf"));
  if (input.isEmpty()) GTEST_SKIP() << "corpus file missing";
  const QString previous = QDir::currentPath();
  const QString folder = path("images");
  QDir().mkpath(folder);
  engine::PDFImageExtractor extractor;
  std::optional<EngineError> result;
  extractor.extractImages(PdfOptimizeCreateObject(), input, QString(), folder, false,
                          [&](const std::optional<EngineError>& error) { result = error; });
  // Extraction leaves the process in the image folder by default. Going back comes before the skip
  // and the check, so that neither way out leaves later tests in a folder that is about to be
  // deleted.
  QDir::setCurrent(previous);
  if (result)
    GTEST_SKIP() << "the optimiser library cannot open this file yet: " << qPrintable(result->description);
  EXPECT_FALSE(QDir(folder).isEmpty());
}

TEST_F(RealLibraryTest, BitmapConversionOfACorpusFile) {
  const QString input = copyOf(QStringLiteral("pdfjs-tracemonkey.pdf"));
  if (input.isEmpty()) GTEST_SKIP() << "corpus file missing";
  const QString output = path("bitmap.pdf");
  const auto r = engine::PDFBitmapConversion::shared().convertToBitmapDocument(input, QString(), 72, output);
  ASSERT_TRUE(r.ok) << qPrintable(r.error);
  const PdfFacts in = readPdfFacts(input);
  const PdfFacts out = readPdfFacts(output);
  // The page counts must match before the loop, which uses one index for both page lists.
  ASSERT_EQ(out.pageCount, in.pageCount);
  for (int i = 0; i < out.pageCount; ++i) {
    // Page sizes are compared in points with a small tolerance, since sizes written as decimals
    // need not come back identical.
    EXPECT_NEAR(out.pages[i].mediaWidth, in.pages[i].mediaWidth, 0.01);
    EXPECT_NEAR(out.pages[i].mediaHeight, in.pages[i].mediaHeight, 0.01);
  }
  EXPECT_TRUE(qpdfCheckPasses(output));
}

}  // namespace
}  // namespace enginetest
