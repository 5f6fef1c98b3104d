// Life of originals and variants: working copies, start retries, the compression count, fresh
// working files per job, removal, profile deletion, share copies, tags, icons and selection.
#include "DocumentTestSupport.h"
#include "ModelTestSupport.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/profiles/CompressionProfile.h>
#include <model/settings/Settings.h>

#include <platform/FileOperations.h>
#include <platform/NotificationCenter.h>

#include <PdfOptimizeRecording.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using model::CompressedPDFFile;
using model::CompressionProfile;
using model::CompressionState;
using model::OriginalPDFFile;

namespace {

// Follows originals and their variants from intake to removal, with the recording library in place
// of real compression. On the normal path an original gets its working copy in the background, its
// variants appear, the selected one starts a job, and the result sets its state. Many tests break
// into this path: they ask for variants before the copy is ready, restart without stopping or
// delete profiles. Jobs end in the background, so results are checked after a settle call. Tests
// that want no automatic start turn the setting off before they add the original.
constexpr CompressionState waiting = CompressionState::waitingForCompressionToBegin;

// Only announces the deletion. Callers delete the profile afterwards, so that observers receive a
// pointer to a profile that still exists.
void postWillBeDeleted(CompressionProfile* profile) {
  platform::NotificationCenter::defaultCenter().post(
      QString::fromLatin1(model::CompressionProfileWillBeDeletedNotification), profile);
}

TEST(WorkingCopy, isNamedAtOnceAndKeepsTheSourceDates) {
  doctest::Harness harness;
  // Keeps the selected variant from starting, so that the copy is the only work in this test.
  model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(false);
  const QString source = harness.writePdf(QStringLiteral("report.pdf"));
  // Three days back, so that a copy carrying the time of its own making would be noticed.
  const QDateTime modified = QDateTime::currentDateTime().addDays(-3).addMSecs(0);
  ASSERT_TRUE(platform::setModificationDate(source, modified));
  // Built directly, because harness.addOriginal() would wait for the copy and the checks below
  // look at the moment before it is finished.
  auto original = std::make_unique<OriginalPDFFile>(QUrl::fromLocalFile(source), &harness.context());
  // Named on the main thread before the copy runs, and never renamed by it.
  ASSERT_TRUE(original->hasTmpFileURL());
  const QString copy = original->tmpFilePath();
  EXPECT_TRUE(original->icon().isNull());
  EXPECT_TRUE(original->compressedFiles().isEmpty());
  ASSERT_TRUE(harness.settle([&] { return original->hasFinishedCopyingFileToTempURLInBackground(); }));
  EXPECT_EQ(original->tmpFilePath(), copy);
  // Compared in whole seconds, since file systems differ in how finely they keep times.
  EXPECT_EQ(QFileInfo(copy).lastModified().toSecsSinceEpoch(),
            QFileInfo(source).lastModified().toSecsSinceEpoch());
  EXPECT_EQ(original->fileSize(), QFileInfo(source).size());
  EXPECT_EQ(original->title(), QStringLiteral("report"));
  EXPECT_EQ(original->fullTitle(), QStringLiteral("report.pdf"));
  EXPECT_EQ(original->compressedFiles().size(), 3);
  EXPECT_EQ(doctest::profileTitle(original->selectedCompressedFile()), QStringLiteral("Medium"));
}

TEST(WorkingCopy, thatCannotBeMadeNeverCompresses) {
  doctest::Harness harness;
  modeltest::LogCapture log;
  // This file was never written, so the copy must fail. An original is still returned; it reports
  // the failure, logs it and stays without variants, so nothing can be started from it.
  auto original = harness.addOriginal(harness.path(QStringLiteral("missing.pdf")));
  EXPECT_TRUE(original->copyHasFailed());
  EXPECT_FALSE(original->hasFinishedCopyingFileToTempURLInBackground());
  EXPECT_TRUE(original->compressedFiles().isEmpty());
  EXPECT_TRUE(log.contains(QStringLiteral("could not be made")));
}

TEST(StartRetry, startsOnlyOnceTheWorkingCopyIsReady) {
  doctest::Harness harness;
  doctest::NotificationRecorder recorder;
  // With false the harness returns without waiting, which leaves the original without a complete
  // working copy for the next calls.
  auto original = harness.addOriginal(harness.writePdf(QStringLiteral("report.pdf")), false);
  // Variants before the copy is complete (as when a profile is deleted during intake).
  original->updateCompressedFiles();
  CompressedPDFFile* variant = original->selectedCompressedFile();
  ASSERT_NE(variant, nullptr);
  // The state runs ahead of the job: it says compressing although started has not been posted,
  // because the start is still waiting for the copy. The state alone therefore does not show that
  // the library is at work.
  EXPECT_EQ(variant->state(), CompressionState::compressing);
  EXPECT_EQ(recorder.count(QStringLiteral("started")), 0);
  ASSERT_TRUE(harness.settleAll());
  EXPECT_EQ(recorder.count(QStringLiteral("started")), 1);
  EXPECT_EQ(variant->state(), CompressionState::successful);
}

TEST(StartRetry, aStoppedVariantNeverStartsFromAPendingRetry) {
  doctest::Harness harness;
  doctest::NotificationRecorder recorder;
  auto original = harness.addOriginal(harness.writePdf(QStringLiteral("report.pdf")), false);
  original->updateCompressedFiles();
  CompressedPDFFile* variant = original->selectedCompressedFile();
  ASSERT_NE(variant, nullptr);
  // Stops the variant while its start is still waiting for the copy. When the retry comes due it
  // has to respect the stop: no job, the state still waiting, and the count back at 0.
  variant->stop();
  ASSERT_TRUE(harness.settleAll());
  EXPECT_EQ(recorder.count(QStringLiteral("started")), 0);
  EXPECT_EQ(variant->state(), waiting);
  EXPECT_EQ(model::compressionsSinceLastNotification(), 0);

  // Stopped and started again before the retry: one job only.
  auto second = harness.addOriginal(harness.writePdf(QStringLiteral("second.pdf")), false);
  second->updateCompressedFiles();
  CompressedPDFFile* other = second->selectedCompressedFile();
  other->stop();
  other->start();
  // Cleared only after the stop and the new start, so that the count below covers just the job
  // that follows. A retry left from before the stop must not add a second one.
  recorder.clear();
  ASSERT_TRUE(harness.settleAll());
  EXPECT_EQ(recorder.count(QStringLiteral("started")), 1);
  EXPECT_EQ(other->state(), CompressionState::successful);
}

TEST(StartRetry, variantsMadeBeforeTheCopyOfAProtectedFileNeverStart) {
  doctest::Harness harness;
  doctest::NotificationRecorder recorder;
  auto original =
      harness.addOriginal(harness.writePdf(QStringLiteral("locked.pdf"),
                                           {.protection = doctest::Protection::ownerRestrictsPrinting}),
                          false);
  // Variants before the copy tells of the protection (a profile deleted during intake).
  original->updateCompressedFiles();
  ASSERT_NE(original->selectedCompressedFile(), nullptr);
  // The variant is already marked as compressing, since the protection only becomes known with the
  // copy.
  ASSERT_EQ(original->selectedCompressedFile()->state(), CompressionState::compressing);
  ASSERT_TRUE(harness.settleAll());
  EXPECT_TRUE(original->isOwnerPasswordProtected());
  EXPECT_EQ(recorder.count(QStringLiteral("started")), 0);
  // The correction reaches all variants and not just the one that had been started.
  for (CompressedPDFFile* variant : original->compressedFiles())
    EXPECT_EQ(variant->state(), CompressionState::passwordProtected);
  EXPECT_FALSE(original->isCompressing());
  EXPECT_EQ(model::compressionsSinceLastNotification(), 0);
  // The library's own record settles it: no save was ever called for the protected file.
  EXPECT_EQ(std::string(PdfOptimizeRecordingCallsWithPrefix("SaveAsA")), "");
}

// A start adds one, stopping a running variant takes one back, and a finished result stays
// counted. As the count can also be reset from outside while a job runs, taking back has to end at
// 0: start gives 1, the reset gives 0, and the stop would otherwise give -1.
TEST(CompressionCount, neverGoesBelowZero) {
  doctest::Harness harness;
  auto original = harness.addOriginal(harness.writePdf(QStringLiteral("report.pdf")));
  CompressedPDFFile* variant = original->selectedCompressedFile();
  ASSERT_TRUE(harness.settleAll());
  ASSERT_EQ(variant->state(), CompressionState::successful);
  EXPECT_EQ(model::compressionsSinceLastNotification(), 1);

  // The completion notification announced it; a restart from a finished state takes nothing back.
  model::setCompressionsSinceLastNotification(0);
  variant->setState(waiting);
  EXPECT_EQ(model::compressionsSinceLastNotification(), 0);
  variant->start();
  EXPECT_EQ(model::compressionsSinceLastNotification(), 1);
  variant->stop();
  EXPECT_EQ(model::compressionsSinceLastNotification(), 0);

  // Announced while running, then stopped.
  variant->start();
  model::setCompressionsSinceLastNotification(0);
  variant->stop();
  EXPECT_EQ(model::compressionsSinceLastNotification(), 0);
  // The setter keeps the same lower limit by itself: -5 is read back as 0.
  model::setCompressionsSinceLastNotification(-5);
  EXPECT_EQ(model::compressionsSinceLastNotification(), 0);
}

TEST(CompressionCount, aRestartWithoutStopCountsTheNewCompression) {
  doctest::Harness harness;
  // The first job must still be running when the state is reset below.
  PdfOptimizeRecordingSetSaveDelay(200);
  auto original = harness.addOriginal(harness.writePdf(QStringLiteral("report.pdf")));
  CompressedPDFFile* variant = original->selectedCompressedFile();
  ASSERT_EQ(variant->state(), CompressionState::compressing);
  EXPECT_EQ(model::compressionsSinceLastNotification(), 1);
  // The profile editor's restart: back to waiting, then started again, without the stop action.
  variant->setState(waiting);
  EXPECT_FALSE(variant->isCompressing());
  EXPECT_FALSE(original->isCompressing());
  EXPECT_EQ(model::compressionsSinceLastNotification(), 0);
  variant->start();
  EXPECT_TRUE(original->isCompressing());
  EXPECT_EQ(model::compressionsSinceLastNotification(), 1);
  // Work from both starts may end in here; the variant has to finish as successful with nothing
  // left running.
  ASSERT_TRUE(harness.settleAll());
  EXPECT_EQ(variant->state(), CompressionState::successful);
  EXPECT_FALSE(original->isCompressing());
}

TEST(SuccessNotification, isPostedEveryTimeTheFlagIsSet) {
  doctest::Harness harness;
  // No job runs in this test, so the recorder sees only the notifications caused by the calls
  // below.
  model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(false);
  auto original = harness.addOriginal(harness.writePdf(QStringLiteral("report.pdf")));
  doctest::NotificationRecorder recorder;
  CompressedPDFFile* variant = original->selectedCompressedFile();
  variant->setHasBeenSuccessfulyCompressed(true);
  variant->setHasBeenSuccessfulyCompressed(true);
  variant->setHasBeenSuccessfulyCompressed(false);
  // The second true changes nothing and is still announced; setting false posts nothing.
  EXPECT_EQ(recorder.count(QStringLiteral("success")), 2);
}

// A file name of its own for each job keeps an overtaken job, which may still be writing, away
// from the file of the job that replaced it. The test follows three names: after a result, after a
// restart and after a second start in mid-run.
TEST(CompressionJobs, everyJobWritesAWorkingFileOfItsOwn) {
  doctest::Harness harness;
  doctest::NotificationRecorder recorder;
  auto original = harness.addOriginal(harness.writePdf(QStringLiteral("report.pdf")));
  CompressedPDFFile* variant = original->selectedCompressedFile();
  ASSERT_TRUE(harness.settleAll());
  const QString first = variant->tmpFilePath();
  ASSERT_TRUE(QFileInfo::exists(first));

  // A restart after a result: a new file, and the old result goes.
  variant->setState(waiting);
  variant->start();
  const QString second = variant->tmpFilePath();
  EXPECT_NE(second, first);
  EXPECT_FALSE(QFileInfo::exists(first));

  // Started twice while running: two jobs, two files, and only the later one counts.
  modeltest::LogCapture log;
  variant->startCompression();
  const QString third = variant->tmpFilePath();
  EXPECT_NE(third, second);
  ASSERT_TRUE(harness.settleAll());
  EXPECT_TRUE(log.contains(QStringLiteral("Cancel old compression")));
  EXPECT_EQ(variant->state(), CompressionState::successful);
  EXPECT_EQ(variant->tmpFilePath(), third);
  EXPECT_TRUE(QFileInfo::exists(third));
  EXPECT_FALSE(QFileInfo::exists(second));
  // Three jobs began but two succeeded, the first and the third. The second was overtaken, so its
  // end is not announced and its file is removed.
  EXPECT_EQ(recorder.count(QStringLiteral("started")), 3);
  EXPECT_EQ(recorder.count(QStringLiteral("success")), 2);
}

TEST(Removal, freesTheOriginalItsVariantsAndTheirFiles) {
  doctest::Harness harness;
  // Gives the recording library an image list to deliver, a header and one row, so that the
  // original gets a list file as well.
  PdfOptimizeRecordingSetImageList("page,object,kind,width,height,bpc,dpi\n1,5,image,10,10,8,72.0\n");
  auto original = harness.addOriginal(harness.writePdf(QStringLiteral("report.pdf")));
  ASSERT_TRUE(harness.settleAll());
  bool listed = false;
  original->createAndReadImageList([&](const model::ImageListFigures&) { listed = true; });
  // The list is made in the background; the callback shows that its file can be expected on disk.
  ASSERT_TRUE(harness.settle([&] { return listed; }));
  CompressedPDFFile* variant = original->selectedCompressedFile();
  QString shareCopy;
  variant->temporaryFileURLWithOriginalName(
      [&](const QUrl& url, const QString&) { shareCopy = url.toLocalFile(); });
  ASSERT_TRUE(harness.settle([&] { return !shareCopy.isEmpty(); }));

  // The paths are gathered while the objects are alive, since nobody can be asked for them after
  // the removal. They cover the working copy, the result, the image list and the share copy.
  const QStringList files = {original->tmpFilePath(), variant->tmpFilePath(),
                             original->imageListFileURL().toLocalFile(), shareCopy};
  for (const QString& file : files) {
    // Each file has to exist first, or its absence later would prove nothing.
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
  }
  // A QPointer becomes null when its object is destroyed, which shows that the variants go
  // together with their original.
  QList<QPointer<CompressedPDFFile>> variants;
  for (CompressedPDFFile* v : original->compressedFiles()) variants.append(v);

  original->setHasBeenDeleted(true);
  original.reset();
  // There is no settle call in between: the files have to be gone by the time reset() returns.
  for (const QString& file : files) {
    EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
  }
  for (const auto& v : variants) EXPECT_TRUE(v.isNull());
}

// The variants of a profile must disappear with the announcement and not only with the deletion,
// because an observer may look at the original in between. The test deletes Medium, which is both
// the selection and the best result, and expects Strong to take its place.
TEST(ProfileDeletion, dropsTheVariantsOfTheProfileAtOnce) {
  doctest::Harness harness;
  const QList<CompressionProfile*> profiles = harness.profiles();
  CompressionProfile* medium = profiles[0];
  CompressionProfile* strong = profiles[1];

  // An observer that was there before the original, as the application's is.
  OriginalPDFFile* seen = nullptr;
  bool checkedEarly = false;
  QObject earlyContext;
  // Registered before the original exists, so this handler may run ahead of anything the original
  // does on the same notification. The profile is still in the store at that time, and
  // updateCompressedFiles() must leave it out all the same.
  platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(model::CompressionProfileWillBeDeletedNotification), &earlyContext, [&](QObject*) {
        if (!seen) return;
        seen->updateCompressedFiles();
        EXPECT_EQ(seen->compressedFile(medium), nullptr);
        EXPECT_EQ(seen->selectedCompressedFile()->compressionProfile(), strong);
        checkedEarly = true;
      });

  auto original = harness.addOriginal(harness.writePdf(QStringLiteral("report.pdf")));
  ASSERT_TRUE(harness.settleAll());
  seen = original.get();
  QPointer<CompressedPDFFile> mediumVariant = original->compressedFile(medium);
  // Medium has to be the best result beforehand, so that the change to the new selection at the
  // end means something.
  ASSERT_EQ(original->bestCompressedFile(), mediumVariant.data());

  // The announcement comes before the deletion, while the profile can still be used by whoever
  // hears it.
  postWillBeDeleted(medium);
  harness.context().deleteProfile(medium);
  EXPECT_TRUE(checkedEarly);
  ASSERT_TRUE(harness.settleAll());

  EXPECT_TRUE(mediumVariant.isNull());
  EXPECT_EQ(original->compressedFiles().size(), 2);
  for (CompressedPDFFile* variant : original->compressedFiles())
    EXPECT_NE(variant->compressionProfile(), medium);
  EXPECT_EQ(original->selectedCompressedFile()->compressionProfile(), strong);
  // The new selection was started, and its result is the best now.
  EXPECT_EQ(original->selectedCompressedFile()->state(), CompressionState::successful);
  EXPECT_EQ(original->bestCompressedFile(), original->selectedCompressedFile());
  // The notification centre outlives this test, and the handler refers to local variables of it.
  platform::NotificationCenter::defaultCenter().removeObservers(&earlyContext);
}

TEST(ProfileDeletion, ofEveryProfileSelectsTheFallbackDefault) {
  doctest::Harness harness;
  model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(false);
  auto original = harness.addOriginal(harness.writePdf(QStringLiteral("report.pdf")));
  const QList<CompressionProfile*> profiles = harness.profiles();
  // Walks over a list taken before the first deletion, so removing profiles from the store does
  // not disturb the loop.
  for (CompressionProfile* profile : profiles) {
    postWillBeDeleted(profile);
    harness.context().deleteProfile(profile);
  }
  ASSERT_TRUE(harness.settleAll());
  CompressedPDFFile* selected = original->selectedCompressedFile();
  ASSERT_NE(selected, nullptr);
  ASSERT_NE(selected->compressionProfile(), nullptr);
  // The old pointers are only compared here and never followed, as the profiles behind them have
  // been deleted. The new selection must belong to a profile inserted since then.
  EXPECT_FALSE(profiles.contains(selected->compressionProfile()));
  EXPECT_TRUE(harness.context().isInserted(selected->compressionProfile()));
  for (CompressedPDFFile* variant : original->compressedFiles())
    EXPECT_FALSE(profiles.contains(variant->compressionProfile()));
}

TEST(ProfileDeletion, anEmptyStoreSelectsAnUnstoredVariantOfTheNewDefault) {
  doctest::Harness harness;
  // A second store without profiles, declared before the original that works on it so that it is
  // destroyed later.
  model::ProfileStoreContext empty(harness.path(QStringLiteral("empty.sqlite")));
  auto original = std::make_unique<OriginalPDFFile>(
      QUrl::fromLocalFile(harness.writePdf(QStringLiteral("report.pdf"))), &empty);
  ASSERT_TRUE(harness.settle([&] { return original->hasFinishedCopyingFileToTempURLInBackground(); }));
  EXPECT_TRUE(original->compressedFiles().isEmpty());
  // The list of variants is empty, and still the selection is not null: it is a variant outside
  // the list, whose profile is inserted in the store. Code that walks only over compressedFiles()
  // would miss it.
  CompressedPDFFile* selected = original->selectedCompressedFile();
  ASSERT_NE(selected, nullptr);
  EXPECT_TRUE(empty.isInserted(selected->compressionProfile()));
  // It compresses like any other variant.
  ASSERT_TRUE(harness.settleAll());
  EXPECT_EQ(selected->state(), CompressionState::successful);
  EXPECT_TRUE(original->isCompressing() == false);
  original.reset();
}

TEST(ShareCopy, ofTwoOriginalsWithOneNameNeverCollide) {
  doctest::Harness harness;
  // One page here and three in the other document make the two files differ, so a mixed-up copy
  // shows in the comparison of the bytes below.
  auto first = harness.addOriginal(harness.writePdf(QStringLiteral("a/report.pdf"), {.pages = 1}));
  auto second = harness.addOriginal(harness.writePdf(QStringLiteral("b/report.pdf"), {.pages = 3}));
  ASSERT_TRUE(harness.settleAll());
  // Given its size beforehand, because each callback writes to its own index and they may arrive
  // in either order.
  QStringList copies(2);
  for (int i = 0; i < 2; ++i) {
    OriginalPDFFile* original = i == 0 ? first.get() : second.get();
    // The index is captured by value, since the callback can run after the loop has moved on.
    original->selectedCompressedFile()->temporaryFileURLWithOriginalName(
        [&copies, i](const QUrl& url, const QString& error) {
          EXPECT_TRUE(error.isEmpty()) << error.toStdString();
          copies[i] = url.toLocalFile();
        });
  }
  ASSERT_TRUE(harness.settle([&] { return !copies[0].isEmpty() && !copies[1].isEmpty(); }));
  EXPECT_NE(copies[0], copies[1]);
  for (int i = 0; i < 2; ++i) {
    OriginalPDFFile* original = i == 0 ? first.get() : second.get();
    // Both copies keep the original's file name, so the paths can only differ in their folders.
    EXPECT_EQ(QFileInfo(copies[i]).fileName(), QStringLiteral("report.pdf"));
    EXPECT_EQ(modeltest::readFile(copies[i]),
              modeltest::readFile(original->selectedCompressedFile()->tmpFilePath()));
  }
  // Two calls at once both get a whole copy, and leave nothing else behind.
  QStringList both;
  for (int i = 0; i < 2; ++i) {
    second->selectedCompressedFile()->temporaryFileURLWithOriginalName(
        [&both](const QUrl& url, const QString& error) {
          EXPECT_TRUE(error.isEmpty()) << error.toStdString();
          both.append(url.toLocalFile());
        });
  }
  ASSERT_TRUE(harness.settle([&] { return both.size() == 2; }));
  // Both calls give the path of the earlier copy: a variant keeps the same place for its share
  // copy from call to call.
  EXPECT_EQ(both[0], copies[1]);
  EXPECT_EQ(both[1], copies[1]);
  EXPECT_EQ(modeltest::readFile(copies[1]),
            modeltest::readFile(second->selectedCompressedFile()->tmpFilePath()));
  // Hidden files are listed too, so that a leftover under a dotted name would be found.
  EXPECT_EQ(QDir(QFileInfo(copies[1]).absolutePath()).entryList(QDir::Files | QDir::Hidden),
            QStringList({QStringLiteral("report.pdf")}));

  // A second call replaces the copy in place.
  modeltest::writeFile(copies[0], "stale");
  QString again;
  first->selectedCompressedFile()->temporaryFileURLWithOriginalName(
      [&](const QUrl& url, const QString&) { again = url.toLocalFile(); });
  ASSERT_TRUE(harness.settle([&] { return !again.isEmpty(); }));
  EXPECT_EQ(again, copies[0]);
  EXPECT_EQ(modeltest::readFile(again), modeltest::readFile(first->selectedCompressedFile()->tmpFilePath()));
}

TEST(OriginalAttributes, tagsGoOntoASuccessfulResult) {
  doctest::Harness harness;
  const QString source = harness.writePdf(QStringLiteral("report.pdf"));
  const QStringList tags = {QStringLiteral("Red"), QStringLiteral("Work")};
  ASSERT_TRUE(platform::writeTags(source, tags));
  QStringList read;
  ASSERT_TRUE(platform::readTags(source, &read));
  // Not every file system keeps extended attributes. The tags are read back first, and the test is
  // skipped where they did not stick.
  if (read != tags) GTEST_SKIP() << "no extended attributes on this file system";
  auto original = harness.addOriginal(source);
  EXPECT_EQ(original->fileTagValues(), tags);
  ASSERT_TRUE(harness.settleAll());
  CompressedPDFFile* variant = original->selectedCompressedFile();
  ASSERT_EQ(variant->state(), CompressionState::successful);
  QStringList resultTags;
  // The tags must be on the working file of the result itself, and not merely known to the
  // original.
  ASSERT_TRUE(platform::readTags(variant->tmpFilePath(), &resultTags));
  EXPECT_EQ(resultTags, tags);
}

TEST(Icons, thumbnailsOfTheOriginalAndOfASuccessfulResult) {
  doctest::Harness harness;
  auto original = harness.addOriginal(harness.writePdf(QStringLiteral("report.pdf")));
  ASSERT_TRUE(harness.settleAll());
  ASSERT_NE(original->icon().thumbnail(), nullptr);
  // The page is taller than wide, so its height takes the full 512 and its width is the smaller
  // 396.
  EXPECT_EQ(original->icon().thumbnail()->height, 512);
  EXPECT_EQ(original->icon().thumbnail()->width, 396);
  CompressedPDFFile* successful = original->selectedCompressedFile();
  ASSERT_EQ(successful->state(), CompressionState::successful);
  // The recording library cuts the file, so the result has no thumbnail of its own.
  const model::DocumentIcon own = successful->icon();

  const model::DocumentIcon generic = model::DocumentIcon::genericPDFIcon();
  // A new icon of the original is passed on to the variants that have no successful result; the
  // successful one keeps its own.
  original->setIcon(generic);
  EXPECT_EQ(successful->icon(), own);
  for (CompressedPDFFile* variant : original->compressedFiles()) {
    if (variant != successful) {
      EXPECT_EQ(variant->icon(), generic);
    }
  }
}

TEST(Selection, startsOnlyAWaitingVariantAndOnlyWithTheSetting) {
  doctest::Harness harness;
  model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(false);
  auto original = harness.addOriginal(harness.writePdf(QStringLiteral("report.pdf")));
  QList<CompressedPDFFile*> variants = original->compressedFiles();
  original->setSelectedCompressedFile(variants[1]);
  // With the setting off, selecting a waiting variant changes the selection and nothing else.
  EXPECT_EQ(variants[1]->state(), waiting);

  model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(true);
  // Makes the output larger than the original, so that the next compression ends as failed.
  PdfOptimizeRecordingSetOutputRatio(1.5);
  original->setSelectedCompressedFile(variants[0]);
  EXPECT_EQ(variants[0]->state(), CompressionState::compressing);
  ASSERT_TRUE(harness.settleAll());
  ASSERT_EQ(variants[0]->state(), CompressionState::failed);
  doctest::NotificationRecorder recorder;
  // The selection moves away and back, which makes the second call a real change. A failed variant
  // is not waiting, so being selected again does not restart it.
  original->setSelectedCompressedFile(variants[1]);
  original->setSelectedCompressedFile(variants[0]);
  EXPECT_EQ(variants[0]->state(), CompressionState::failed);

  // A protected original starts nothing.
  auto locked = harness.addOriginal(harness.writePdf(
      QStringLiteral("locked.pdf"), {.protection = doctest::Protection::ownerRestrictsPrinting}));
  EXPECT_TRUE(locked->isOwnerPasswordProtected());
  // An owner password alone does not keep the file from being opened, so the two flags have to be
  // told apart.
  EXPECT_FALSE(locked->isUserPasswordProtected());
  // Takes a variant other than the default one, with the automatic start still on, to show that
  // the protection outweighs the setting.
  locked->setSelectedCompressedFile(locked->compressedFiles()[2]);
  for (CompressedPDFFile* variant : locked->compressedFiles())
    EXPECT_EQ(variant->state(), CompressionState::passwordProtected);
  EXPECT_FALSE(locked->isCompressing());
}

}  // namespace
