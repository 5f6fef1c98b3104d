// Which parameters pass before an action runs, and what answers the ones that do not.
#include "IntentsTestSupport.h"

#include <intents/CreateBitmapPDFIntent.h>
#include <intents/CreateCompressedPDFIntent.h>
#include <intents/ParameterResolution.h>
#include <intents/RunImageExtractionIntent.h>

#include <CaseName.h>

using namespace intents;

namespace intentstest {
namespace {

using Kind = FileResolutionResult::Kind;

// Keeps the order of the results, so a comparison also checks which file got which answer.
QList<Kind> kinds(const QList<FileResolutionResult>& results) {
  QList<Kind> list;
  for (const FileResolutionResult& result : results) list.append(result.kind());
  return list;
}

// An empty names optional leaves intent.files unset, which differs from an empty list: the first
// is answered with NeedsValue, the second with no results.
QList<Kind> resolveSettings(std::optional<qint64> quality, std::optional<qint64> resolution,
                            std::optional<QStringList> names) {
  CreateBitmapPDFIntent intent;
  intent.imageQuality = quality;
  intent.imageResolution = resolution;
  if (names) intent.files = filesAt(*names);
  QList<FileResolutionResult> results;
  int calls = 0;
  // The callback writes to locals by reference and they are read right after the call, so the
  // resolver has to answer before it returns.
  resolveImageSettingsAndFiles(intent, [&](const QList<FileResolutionResult>& r) {
    results = r;
    ++calls;
  });
  // Catches a resolver that stays silent as well as one that answers twice, for example once for a
  // bad setting and again for the files.
  EXPECT_EQ(calls, 1);
  return kinds(results);
}

// One row of the table; name becomes part of the test's name, and expected holds one kind per
// result in order.
struct SettingsCase {
  const char* name;
  std::optional<qint64> quality;
  std::optional<qint64> resolution;
  std::optional<QStringList> files;
  QList<Kind> expected;
};

class SettingsResolution : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsResolution, ChecksQualityThenResolutionThenFiles) {
  const SettingsCase& c = GetParam();
  EXPECT_EQ(resolveSettings(c.quality, c.resolution, c.files), c.expected);
}

const QStringList kOnePdf{QStringLiteral("/in/a.pdf")};

// The rows fix the accepted ranges at 1 to 100 for quality and 1 to 1000 for resolution, with both
// ends included. A refused or missing setting gives a single result and hides later problems: a
// missing quality with resolution 5000 yields just NeedsValue. Once the settings pass, there is
// one result per file. The last row shows that only the final extension counts, so
// /archive.pdf.zip and /pdf are refused while /.pdf passes.
INSTANTIATE_TEST_SUITE_P(
    Intents, SettingsResolution,
    ::testing::Values(
        SettingsCase{"QualityBelowRange", 0, 150, kOnePdf, {Kind::Unsupported}},
        SettingsCase{"QualityAboveRange", 101, 150, kOnePdf, {Kind::Unsupported}},
        SettingsCase{"NegativeQuality", -5, 150, kOnePdf, {Kind::Unsupported}},
        SettingsCase{"QualityEnds", 1, 1000, kOnePdf, {Kind::Success}},
        SettingsCase{"QualityTop", 100, 1, kOnePdf, {Kind::Success}},
        SettingsCase{"ResolutionBelowRange", 50, 0, kOnePdf, {Kind::Unsupported}},
        SettingsCase{"ResolutionAboveRange", 50, 1001, kOnePdf, {Kind::Unsupported}},
        SettingsCase{"QualityMissingComesFirst", std::nullopt, 5000, kOnePdf, {Kind::NeedsValue}},
        SettingsCase{"QualityOutOfRangeBeforeMissingFiles", 200, 150, std::nullopt, {Kind::Unsupported}},
        SettingsCase{"ResolutionMissing", 50, std::nullopt, kOnePdf, {Kind::NeedsValue}},
        SettingsCase{"FilesMissing", 50, 150, std::nullopt, {Kind::NeedsValue}},
        SettingsCase{"EmptyFilesGiveNoResults", 50, 150, QStringList(), {}},
        SettingsCase{"ExtensionDecidesInAnyCase",
                     50,
                     150,
                     QStringList{QStringLiteral("/a.pdf"), QStringLiteral("/b.txt"), QStringLiteral("/c.PDF"),
                                 QStringLiteral("/archive.pdf.zip"), QStringLiteral("/pdf"),
                                 QStringLiteral("/x.Pdf"), QStringLiteral("/.pdf")},
                     {Kind::Success, Kind::Unsupported, Kind::Success, Kind::Unsupported, Kind::Unsupported,
                      Kind::Success, Kind::Success}}),
    testsupport::CaseName());

TEST(FileResolution, TheResolvedFileIsTheGivenOneAndDataWithoutURLIsRefused) {
  RunImageExtractionIntent intent;
  const IntentFile named =
      IntentFile::fileWithFileURL(QUrl::fromLocalFile(QStringLiteral("/in/a.pdf")),
                                  QStringLiteral("Shown.pdf"), QStringLiteral("com.adobe.pdf"));
  // The second file has a name ending in .pdf, so its refusal comes from the missing URL and not
  // from the extension.
  intent.files = QList<IntentFile>{named, IntentFile::withoutURL(QStringLiteral("data.pdf"))};
  QList<FileResolutionResult> results;
  resolvePDFFiles(intent, [&](const QList<FileResolutionResult>& r) { results = r; });
  // Stops the test here on a wrong size, because the at calls below need two entries.
  ASSERT_EQ(results.size(), 2);
  EXPECT_EQ(results.at(0).resolvedFile(), named);
  EXPECT_EQ(results.at(1).kind(), Kind::Unsupported);
}

// A new extraction intent has no files set, and both the resolver and firstMissingParameter must
// point to the files without asking for image settings.
TEST(FileResolution, ExtractionLooksAtFilesOnly) {
  RunImageExtractionIntent intent;
  QList<FileResolutionResult> results;
  resolvePDFFiles(intent, [&](const QList<FileResolutionResult>& r) { results = r; });
  EXPECT_EQ(kinds(results), QList<Kind>{Kind::NeedsValue});
  EXPECT_EQ(firstMissingParameter(intent), IntentParameter::files);

  CreateCompressedPDFIntent compress;
  compress.imageQuality = 60;
  // With the quality given, the resolution is the next parameter reported as missing.
  EXPECT_EQ(firstMissingParameter(compress), IntentParameter::imageResolution);
}

}  // namespace
}  // namespace intentstest
