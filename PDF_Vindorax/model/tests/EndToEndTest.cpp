// One corpus PDF through the real optimiser library: added as an original, compressed with the
// default profile, judged, and its facts read for the inspector.
#include "DocumentTestSupport.h"

#include <engine/DocumentFacts.h>
#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/inspector/InspectorProperties.h>

#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using model::CompressedPDFFile;
using model::CompressionState;
using model::OriginalPDFFile;

namespace {

// Takes one scanned document through the whole model: a copy of the corpus file is added as an
// original, its selected variant is compressed by background work, and the result is compared with
// the original and read back. The inspector's properties are then fetched for the same original.
// Each stage uses what the one before it left behind, so the waits between them must stay in
// place.
TEST(EndToEnd, aCorpusFileIsCompressedJudgedAndRead) {
  const QString corpus = testsupport::corpusFile(QStringLiteral("ocrmypdf-multipage.pdf"));
  if (corpus.isEmpty()) GTEST_SKIP() << "the corpus is not there";
  doctest::Harness harness;
  const QString source = harness.path(QStringLiteral("multipage.pdf"));
  ASSERT_TRUE(QFile::copy(corpus, source));

  // The recorder has to exist before the original is added, since the expected list further down
  // starts with the very first change of state.
  doctest::NotificationRecorder recorder;
  std::unique_ptr<OriginalPDFFile> original = harness.addOriginal(source);
  ASSERT_TRUE(original->hasFinishedCopyingFileToTempURLInBackground());
  EXPECT_FALSE(original->isUserPasswordProtected());
  EXPECT_FALSE(original->isOwnerPasswordProtected());
  CompressedPDFFile* variant = original->selectedCompressedFile();
  ASSERT_NE(variant, nullptr);
  EXPECT_EQ(doctest::profileTitle(variant), QStringLiteral("Medium"));
  // The limit is real time and is wider than the default minute, because actual compression work
  // runs here.
  ASSERT_TRUE(harness.settleAll(std::chrono::minutes(5)));

  // Judged: the scanned pages come out smaller at the default profile's 144 dpi.
  ASSERT_EQ(variant->state(), CompressionState::successful)
      << recorder.texts().join(QLatin1Char(' ')).toStdString();
  EXPECT_GT(variant->fileSize(), 0);
  EXPECT_LT(variant->fileSize(), original->fileSize());
  EXPECT_EQ(original->bestCompressedFile(), variant);
  // The success notification is posted while the variant still says "compressing"; the change to
  // "successful" follows as an event of its own.
  EXPECT_EQ(recorder.texts(), QStringList({"state:Medium:compressing", "started:Medium:compressing",
                                           "success:Medium:compressing", "state:Medium:successful"}));
  // The page count is read from the variant's output file, so it tests the written PDF and not a
  // number the model has stored.
  const auto result = engine::readDocumentFacts(variant->tmpFilePath());
  EXPECT_TRUE(result->opened);
  EXPECT_EQ(result->pageCount, 6);
  ASSERT_NE(original->icon().thumbnail(), nullptr);

  // The facts of the inspector, read in the background.
  model::InspectorProperties properties;
  // The provider refers to the local original, which is declared earlier and so outlives
  // properties.
  properties.setSelectionProvider([&] { return QList<OriginalPDFFile*>{original.get()}; });
  properties.fetchProperties();
  ASSERT_TRUE(
      harness.settle([&] { return properties.numberOfPropertyFetshes() == 0; }, std::chrono::minutes(2)));
  EXPECT_EQ(properties.pageCountTextField(), QStringLiteral("6"));
  EXPECT_EQ(original->pageCount(), 6);
  ASSERT_TRUE(original->numberOfImages().has_value());
  EXPECT_GT(*original->numberOfImages(), 0);
  EXPECT_EQ(properties.imageCountTextField(), QString::number(*original->numberOfImages()));
  ASSERT_TRUE(original->averageResoulution().has_value());
  EXPECT_GT(*original->averageResoulution(), 0);
  EXPECT_NE(properties.averageImageResolutionTextField(), QStringLiteral("-"));
}

}  // namespace
