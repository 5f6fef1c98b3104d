// The texts and marks a variant and its original show for a result, for an original of
// 1 000 000 bytes.
#include "DocumentTestSupport.h"

#include <model/documents/ComparisonSources.h>
#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/settings/Settings.h>

#include <PdfOptimizeRecording.h>

#include <gtest/gtest.h>

#include <CaseName.h>

#include <QSemaphore>
#include <QThreadPool>

using model::CompressedPDFFile;
using model::CompressionState;
using model::OriginalPDFFile;
using StatusImage = model::PDFFile::StatusImage;

namespace {

// One row per outcome. outputRatio is the input, and the fields after it are what the same run
// must show in the variant, the sidebar and the share command.
struct TextCase {
  const char* name;
  double outputRatio;
  CompressionState state;
  double percentValue;
  const char* menuTitle;
  const char* percentReductionString;
  // Can be negative: an output of 1 500 000 bytes "saves" -500 KB, although the percentage shown
  // stays at 0.
  const char* savedFileSizeString;
  const char* sidebarText;  // the original's size text afterwards
  StatusImage statusImage;
  const char* procentualReductionString;
  bool shares;  // whether the share command has a text to offer
};

// gtest finds this function through the argument's type and uses it in failure messages; without
// it the struct would be printed as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

const char kNoReduction[] = "Could not reduce file size. Try a stronger compression profile.";

// Row one traced: 0.4 of 1 000 000 bytes is 400 000, so 600 000 are saved and 600 000 / 1 000 000
// gives 0.6, shown as "60%". An output as large as the original already counts as failed. The 5%
// row succeeds, yet shares its mark with the failed rows.
const TextCase kTextCases[] = {
    {"to 400 000 bytes", 0.4, CompressionState::successful, 0.6, "Medium Compression (400 KB, 60%)", "60%",
     "600 KB", "1 MB \u2192 400 KB, 60%", StatusImage::NSStatusAvailable, "Size reduced by 60%", true},
    {"to 950 000 bytes", 0.95, CompressionState::successful, 0.05, "Medium Compression (950 KB, 5%)", "5%",
     "50 KB", "1 MB \u2192 950 KB, 5%", StatusImage::NSStatusPartiallyAvailable, "Size reduced by 5%", true},
    {"to the same size", 1.0, CompressionState::failed, 0.0, "Medium Compression (\u2717)", "0 %", "", "1 MB",
     StatusImage::NSStatusPartiallyAvailable, kNoReduction, false},
    {"to 1 500 000 bytes", 1.5, CompressionState::failed, 0.0, "Medium Compression (\u2717)", "0 %",
     "-500 KB", "1 MB", StatusImage::NSStatusPartiallyAvailable, kNoReduction, false},
};

// Holds nothing, since each run builds its own harness. The instantiated suite is called
// Cases/VariantTexts, so it does not collide with the plain test of suite VariantTexts below.
class VariantTexts : public testing::TestWithParam<TextCase> {};

TEST_P(VariantTexts, showTheResult) {
  const TextCase& c = GetParam();
  // Sizes and percentages are formatted for the default locale. The C locale fixes the decimal
  // sign and separators, so the expected texts hold on any machine.
  QLocale::setDefault(QLocale::c());
  doctest::Harness harness;
  model::Settings().setIndicateCompressionResult(true);
  // Must be set before the original is added, because adding it starts the compression whose
  // output size this decides.
  PdfOptimizeRecordingSetOutputRatio(c.outputRatio);
  const QString source = harness.writePdf(QStringLiteral("report.pdf"), {.exactSize = 1000000});
  std::unique_ptr<OriginalPDFFile> original = harness.addOriginal(source);
  CompressedPDFFile* variant = original->selectedCompressedFile();
  ASSERT_NE(variant, nullptr);
  // Read before settleAll, so the sidebar still shows the running state; afterwards the same call
  // returns the row's sidebarText.
  EXPECT_EQ(original->originalFileSizeCompressedFileSizeString(),
            QStringLiteral("1 MB \u2192 Compressing\u2026"));
  ASSERT_TRUE(harness.settleAll());

  EXPECT_EQ(variant->state(), c.state);
  // A tolerance is needed because 1 - 0.95 is not exactly 0.05 in binary floating point.
  EXPECT_NEAR(variant->percentValue(), c.percentValue, 1e-9);
  EXPECT_EQ(variant->menuTitle(), QString::fromUtf8(c.menuTitle));
  EXPECT_EQ(variant->percentReductionString(), QString::fromUtf8(c.percentReductionString));
  EXPECT_EQ(variant->savedFileSizeString(), QString::fromUtf8(c.savedFileSizeString));
  EXPECT_EQ(original->originalFileSizeCompressedFileSizeString(), QString::fromUtf8(c.sidebarText));
  EXPECT_EQ(original->bestCompressedFileStatusImage(), c.statusImage);
  EXPECT_EQ(original->originalMenuItemTitle(), QStringLiteral("Original (1 MB)"));
  EXPECT_EQ(variant->procentualReductionString(), QString::fromUtf8(c.procentualReductionString));
  if (c.shares) {
    EXPECT_EQ(variant->shareText(), QStringLiteral("Just reduced the size of a PDF file by ") +
                                        QString::fromUtf8(c.percentReductionString) +
                                        QStringLiteral(" with PDF Vindorax for Linux \U0001F44F\n") +
                                        CompressedPDFFile::productWebPage());
  } else {
    EXPECT_TRUE(variant->shareText().isEmpty()) << variant->shareText().toStdString();
  }
  // section() keeps what stands before the first comma, so a text like "400 KB, 60%" leaves "400
  // KB" and the whole reads "1 MB → 400 KB". A text without a comma is kept whole.
  EXPECT_EQ(
      variant->originalToCompressedSizeString(),
      QStringLiteral("1 MB \u2192 ") + variant->sizeAndReductionString().section(QLatin1Char(','), 0, 0));

  // The mark is shown only while the setting is on.
  model::Settings().setIndicateCompressionResult(false);
  EXPECT_EQ(original->bestCompressedFileStatusImage(), StatusImage::none);
  // The default locale belongs to the whole process, so it is put back for the tests that run
  // later.
  QLocale::setDefault(QLocale::system());
}

// gtest accepts only letters, digits and underscores in these names, while the row names contain
// spaces, so a name generator is passed along.
INSTANTIATE_TEST_SUITE_P(Cases, VariantTexts, testing::ValuesIn(kTextCases), testsupport::CaseName());

TEST(VariantTexts, beforeAnyResult) {
  QLocale::setDefault(QLocale::c());
  doctest::Harness harness;
  // With automatic compression off, the variant stays in its waiting state even after the copy is
  // done, which the second half of the test relies on.
  model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(false);
  const QString source = harness.writePdf(QStringLiteral("report.pdf"), {.exactSize = 1000000});
  // Hold the shared file queue, so the copy waits.
  QThreadPool* queue = model::PDFFile::sharedFileOperationQueue();
  QSemaphore release;
  // The semaphore starts at zero, so each task blocks its thread. One task per thread fills the
  // pool, and the copy queued by addOriginal cannot start until the release below.
  for (int i = 0; i < queue->maxThreadCount(); ++i) queue->start([&release] { release.acquire(); });
  std::unique_ptr<OriginalPDFFile> original = harness.addOriginal(source, false);
  EXPECT_EQ(original->fileSize(), 0);
  EXPECT_EQ(original->fileSizeString(), QStringLiteral("reading file\u2026"));
  EXPECT_TRUE(original->icon().isNull());
  // One permit for each blocked task. The tasks hold the semaphore by reference, so they have to
  // be let go before it leaves scope.
  release.release(queue->maxThreadCount());
  ASSERT_TRUE(harness.settle([&] { return original->hasFinishedCopyingFileToTempURLInBackground(); }));
  EXPECT_EQ(original->fileSizeString(), QStringLiteral("1 MB"));
  // No state has changed yet.
  EXPECT_EQ(original->originalFileSizeCompressedFileSizeString(), QStringLiteral("-"));
  CompressedPDFFile* variant = original->selectedCompressedFile();
  ASSERT_NE(variant, nullptr);
  EXPECT_EQ(variant->state(), CompressionState::waitingForCompressionToBegin);
  EXPECT_EQ(variant->menuTitle(), QStringLiteral("Medium Compression"));
  EXPECT_EQ(variant->sizeText(), QStringLiteral("reading file\u2026"));
  EXPECT_EQ(variant->percentReductionString(), QStringLiteral("0 %"));
  QLocale::setDefault(QLocale::system());
}

TEST(ComparisonSources, listTheOriginalThenTheVariantsByRankWithTheirStates) {
  QLocale::setDefault(QLocale::c());
  doctest::Harness harness;
  // No compression may start on its own, or it would overwrite the states set by hand below.
  model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(false);
  std::unique_ptr<OriginalPDFFile> original =
      harness.addOriginal(harness.writePdf(QStringLiteral("report.pdf"), {.exactSize = 1000000}));
  ASSERT_TRUE(harness.settleAll());
  const QList<CompressedPDFFile*> variants = original->compressedFiles();
  ASSERT_EQ(variants.size(), 3);
  variants[0]->setState(CompressionState::successful);
  variants[1]->setState(CompressionState::compressing);
  variants[2]->setState(CompressionState::failed);

  struct Row {
    const char* title;
    bool enabled, choosable, selected, separator;
  };
  // Being enabled and being choosable differ: a compressing variant is enabled but cannot be
  // chosen, and a failed one is neither. Only variants[0], passed as the current file, is
  // selected.
  const Row expected[] = {
      {"Original (1 MB)", true, true, false, false},
      {"", false, false, false, true},
      {"Medium Compression", true, true, true, false},
      {"Strong Compression (Compressing\u2026)", true, false, false, false},
      {"Light Compression (\u2717)", false, false, false, false},
  };
  const QList<model::ComparisonSource> entries = model::comparisonSources(original.get(), variants[0]);
  ASSERT_EQ(entries.size(), 5);
  for (int i = 0; i < 5; ++i) {
    const model::ComparisonSource& entry = entries[i];
    const Row& row = expected[i];
    EXPECT_EQ(entry.isSeparator(), row.separator) << i;
    // A separator has no meaningful title or flags, so the remaining checks are skipped for it.
    if (row.separator) continue;
    // A successful variant's menu title carries its size; only the profile part is compared.
    EXPECT_TRUE(entry.title.startsWith(QString::fromUtf8(row.title))) << i << qPrintable(entry.title);
    EXPECT_EQ(entry.enabled, row.enabled) << i;
    EXPECT_EQ(entry.choosable, row.choosable) << i;
    EXPECT_EQ(entry.selected, row.selected) << i;
  }
  EXPECT_EQ(entries[0].file, original.get());
  // The separator takes index 1, so variants[0] stands at 2 and variants[1] at 3.
  EXPECT_EQ(entries[3].file, variants[1]);
  EXPECT_TRUE(model::comparisonSources(original.get(), original.get())[0].selected);
  EXPECT_TRUE(model::comparisonSources(nullptr, nullptr).isEmpty());
  // No job stands behind the compressing state set by hand, so it is taken back before the
  // original and its variants are destroyed.
  variants[1]->setState(CompressionState::waitingForCompressionToBegin);
  QLocale::setDefault(QLocale::system());
}

TEST(CompressionStates, rawValuesAndDescriptions) {
  const std::pair<int, const char*> known[] = {{-1, "waitingForCompressionToBegin"},
                                               {0, "compressing"},
                                               {1, "failed"},
                                               {2, "successful"},
                                               {3, "passwordProtected"}};
  // Goes both ways: number to state, then state back to the same number. A renumbered state would
  // fail here.
  for (const auto& [raw, name] : known) {
    const auto state = model::compressionStateFromRawValue(raw);
    ASSERT_TRUE(state.has_value()) << raw;
    EXPECT_EQ(model::rawValue(*state), raw);
    EXPECT_EQ(model::debugDescription(*state), QStringLiteral("CompressionState: ") + QLatin1String(name));
  }
  // -2 and 4 are the direct neighbours of the valid range -1 to 3, so an off-by-one in the range
  // check shows up.
  for (int raw : {-2, 4, 100}) EXPECT_FALSE(model::compressionStateFromRawValue(raw).has_value()) << raw;
}

}  // namespace
