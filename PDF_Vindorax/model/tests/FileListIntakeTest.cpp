// The file list's intake: order and pace, duplicates, failures and their one warning, folders,
// the end of a batch and removal.
#include "DocumentTestSupport.h"
#include "ModelTestSupport.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/filelist/PdfFileCollector.h>
#include <model/settings/Settings.h>

#include <platform/NotificationCenter.h>

#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>

namespace {

using doctest::Harness;
using model::FilesArrayController;
using model::OriginalPDFFile;

// Drives a FilesArrayController against the harness's fake clock and notes what it does: the names
// in the order they are taken, and the number of warnings raised. addFiles() takes one file at
// once and the rest as the clock moves, while the documents open on a background queue. A test
// therefore has to move the clock and also let that queue finish, which finishBatch() does
// together. The warning presenter keeps the callback it is given, so a test decides when the alert
// counts as closed.
class FileListIntakeTest : public ::testing::Test {
 protected:
  FileListIntakeTest() : m_list(&m_harness.context()) {
    QObject::connect(&m_list, &FilesArrayController::intakeProgressChanged, [this] {
      // The progress signal may come more than once for the same file, so a name equal to the last
      // one noted is skipped. Two files of one name taken in a row would thus appear once in
      // m_taken.
      if (!m_list.lastURlAdded().isEmpty() &&
          (m_taken.isEmpty() || m_taken.last() != name(m_list.lastURlAdded()))) {
        m_taken << name(m_list.lastURlAdded());
        m_takenAt << m_harness.clock().now();
      }
    });
    m_list.setCouldNotOpenWarningPresenter([this](std::function<void()> closed) {
      ++m_warnings;
      m_closeWarning = std::move(closed);
    });
  }

  static QString name(const QUrl& url) { return QFileInfo(url.toLocalFile()).fileName(); }
  QUrl pdf(const QString& name) { return QUrl::fromLocalFile(m_harness.writePdf(name)); }
  QStringList listedNames() const {
    QStringList names;
    for (OriginalPDFFile* file : m_list.files()) names << name(file->url());
    // Sorted because documents open in the background, so the order of the list need not be the
    // order they were added in.
    names.sort();
    return names;
  }
  // Lets each file taken in finish opening before the clock moves on, so a busy machine opens
  // no document after its batch ended; then runs the clock until the batch has ended.
  void finishBatch() {
    while (!m_list.allFilesHaveBeenAdded()) {
      // A failed assertion here leaves finishBatch() but not the test that called it.
      ASSERT_TRUE(testsupport::processEventsUntil(
          [] { return model::PDFFile::sharedFileOperationQueue()->activeThreadCount() == 0; }));
      QCoreApplication::processEvents();
      // Slightly more than the 0.33 s pause of a small batch, so one step is enough to reach the
      // next run.
      m_harness.clock().advance(0.34);
    }
    m_harness.settleAll();
  }

  // The list is built on this harness's context, so the harness must be declared first. It is then
  // also destroyed after the list, and its teardown still has a store to work with.
  Harness m_harness;
  FilesArrayController m_list;
  QStringList m_taken;
  QList<double> m_takenAt;
  int m_warnings = 0;
  std::function<void()> m_closeWarning;
};

TEST_F(FileListIntakeTest, TakesTheFileQueuedLastFirstOneEvery0_33Seconds) {
  const QList<QUrl> urls{pdf(QStringLiteral("a.pdf")), pdf(QStringLiteral("b.pdf")),
                         pdf(QStringLiteral("c.pdf"))};
  modeltest::NotificationCounter completed(
      QString::fromLatin1(model::RVCompletedAddingFilesToArrayController));
  // The first file is taken inside addFiles(), before the clock moves. The last one queued leads,
  // so the order is c at 0, b at 0.33 and a at 0.66.
  m_list.addFiles(urls);
  EXPECT_EQ(m_taken, QStringList{QStringLiteral("c.pdf")});
  EXPECT_EQ(m_list.totalNumberOfFilesTryingToAdd(), 3);
  // 0.32 is just short of the pause and the next 0.01 completes it, which pins the pause from both
  // sides.
  m_harness.clock().advance(0.32);
  EXPECT_EQ(m_taken.size(), 1);
  m_harness.clock().advance(0.01);
  EXPECT_EQ(m_taken.size(), 2);
  m_harness.clock().advance(0.33);
  EXPECT_EQ(m_taken,
            (QStringList{QStringLiteral("c.pdf"), QStringLiteral("b.pdf"), QStringLiteral("a.pdf")}));
  // The documents open in the background while the clock stands still.
  ASSERT_TRUE(testsupport::processEventsUntil([this] { return m_list.files().size() == 3; }));
  // One more pause follows the last file, and the batch counts as ended at that run, 0.99 s after
  // it began.
  m_harness.clock().advance(0.33);
  EXPECT_TRUE(m_list.allFilesHaveBeenAdded());
  finishBatch();
  EXPECT_EQ(listedNames(),
            (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QStringLiteral("c.pdf")}));
  EXPECT_EQ(completed.count(), 1);
  EXPECT_EQ(m_list.totalNumberOfFilesTryingToAdd(), 0);
  // The end of the batch selects the file taken last.
  ASSERT_EQ(m_list.selectedFiles().size(), 1);
  // a.pdf was first in the list passed in and so was taken last, which makes it the selected one.
  EXPECT_EQ(name(m_list.selectedFiles().first()->url()), QStringLiteral("a.pdf"));
}

TEST(FileListPauseTest, PausesGrowWithTheFilesTakenInLargeBatches) {
  struct Case {
    qint64 total, taken;
    double pause;
  };
  // Both numbers matter: 29 files taken out of 30 still pause 0.33, while 20 out of 40 already
  // pause 0.34. The pairs 19 and 20 of 40, and 499 and 500 of 600, sit on either side of a step;
  // the other rows sample the values between.
  for (const Case& c :
       {Case{3, 1, 0.33}, Case{30, 29, 0.33}, Case{40, 19, 0.33}, Case{40, 20, 0.34}, Case{40, 40, 0.34},
        Case{600, 50, 0.45}, Case{600, 100, 0.56}, Case{600, 499, 0.56}, Case{600, 500, 0.67}})
    EXPECT_DOUBLE_EQ(FilesArrayController::pauseAfterFile(c.total, c.taken), c.pause)
        << c.total << "/" << c.taken;
}

TEST_F(FileListIntakeTest, FilesAddedDuringABatchJoinIt) {
  modeltest::NotificationCounter completed(
      QString::fromLatin1(model::RVCompletedAddingFilesToArrayController));
  m_list.addFiles({pdf(QStringLiteral("a.pdf")), pdf(QStringLiteral("b.pdf"))});
  // b.pdf was taken by the first call. The second call raises the total to 3 without taking
  // anything at once, and c.pdf, now queued last, goes ahead of a.pdf at the next run.
  m_list.addFiles({pdf(QStringLiteral("c.pdf"))});
  // No second chain: the new file waits for the batch's next run.
  EXPECT_EQ(m_taken, QStringList{QStringLiteral("b.pdf")});
  EXPECT_EQ(m_list.totalNumberOfFilesTryingToAdd(), 3);
  m_harness.clock().advance(0.33);
  EXPECT_EQ(m_taken, (QStringList{QStringLiteral("b.pdf"), QStringLiteral("c.pdf")}));
  finishBatch();
  // A single completion shows that the two calls ended as one batch.
  EXPECT_EQ(completed.count(), 1);
  EXPECT_EQ(listedNames().size(), 3);
}

TEST_F(FileListIntakeTest, AFileListedOnceWhateverTheWayItCameTwice) {
  const QUrl a = pdf(QStringLiteral("a.pdf"));
  ASSERT_TRUE(QFile::link(a.toLocalFile(), m_harness.path(QStringLiteral("link.pdf"))));
  // Twice before it opened, and once through a symbolic link.
  m_list.addFiles({a, a, QUrl::fromLocalFile(m_harness.path(QStringLiteral("link.pdf")))});
  finishBatch();
  EXPECT_EQ(listedNames(), QStringList{QStringLiteral("a.pdf")});
  // Again once it is listed and unchanged: nothing new, and the end selects it.
  m_list.setSelectedObjects({});
  m_list.addFiles({a});
  finishBatch();
  EXPECT_EQ(m_list.files().size(), 1);
  EXPECT_EQ(m_list.selectedFiles().size(), 1);
}

TEST_F(FileListIntakeTest, AChangedFileReplacesItsEntry) {
  const QUrl a = pdf(QStringLiteral("a.pdf"));
  m_list.addFiles({a});
  finishBatch();
  OriginalPDFFile* old = m_list.files().value(0);
  ASSERT_TRUE(old);
  ASSERT_TRUE(doctest::writeFixturePdf(a.toLocalFile(), {.pages = 2}));
  QFile(a.toLocalFile())
      .setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
  // The QPointer turns null when the old original is destroyed. Comparing addresses shows that the
  // entry is another object, but not that the old one is gone.
  QPointer<OriginalPDFFile> guard(old);
  m_list.addFiles({a});
  finishBatch();
  ASSERT_EQ(m_list.files().size(), 1);
  EXPECT_NE(m_list.files().first(), old);
  EXPECT_TRUE(guard.isNull());
}

TEST_F(FileListIntakeTest, FailuresBetweenTwoRunsRaiseOneWarning) {
  const QString broken1 = m_harness.path(QStringLiteral("broken1.pdf"));
  const QString broken2 = m_harness.path(QStringLiteral("broken2.pdf"));
  modeltest::writeFile(broken1, "not a pdf");
  modeltest::writeFile(broken2, "not a pdf either");
  // good.pdf is queued last and taken first, so the two broken files fail one after the other
  // behind it.
  m_list.addFiles(
      {QUrl::fromLocalFile(broken1), QUrl::fromLocalFile(broken2), pdf(QStringLiteral("good.pdf"))});
  finishBatch();
  m_harness.settle([this] { return m_warnings > 0; }, std::chrono::seconds(5));
  // After the first warning the clock runs 5 more seconds, giving a second one time to appear
  // before the count is checked.
  m_harness.clock().advance(5);
  EXPECT_EQ(m_warnings, 1);
  EXPECT_EQ(listedNames(), QStringList{QStringLiteral("good.pdf")});

  // Another failure while the alert is open joins it; once closed, a new failure warns again.
  m_list.addFiles({QUrl::fromLocalFile(broken1)});
  finishBatch();
  m_harness.clock().advance(5);
  EXPECT_EQ(m_warnings, 1);
  // Runs the callback the presenter was given. Until then the alert counts as open, which is why
  // the failure just before it left the count at 1.
  m_closeWarning();
  m_list.addFiles({QUrl::fromLocalFile(broken2)});
  finishBatch();
  m_harness.clock().advance(5);
  EXPECT_EQ(m_warnings, 2);
}

TEST_F(FileListIntakeTest, NoWarningWhenSuppressed) {
  // The setting is made before the file is added. It does not reach other tests, because each new
  // Harness removes the stored defaults.
  model::Settings().setSuppressFileCorruptWarning(true);
  const QString broken = m_harness.path(QStringLiteral("broken.pdf"));
  modeltest::writeFile(broken, "not a pdf");
  m_list.addFiles({QUrl::fromLocalFile(broken)});
  finishBatch();
  m_harness.clock().advance(5);
  EXPECT_EQ(m_warnings, 0);
}

TEST_F(FileListIntakeTest, StoppingEndsTheBatchAtTheNextRun) {
  modeltest::NotificationCounter completed(
      QString::fromLatin1(model::RVCompletedAddingFilesToArrayController));
  m_list.addFiles({pdf(QStringLiteral("a.pdf")), pdf(QStringLiteral("b.pdf")), pdf(QStringLiteral("c.pdf"))});
  // c.pdf was already taken by addFiles(), so this drops a.pdf and b.pdf. The batch is not over
  // yet: the run 0.33 s later finds nothing left, ends it and posts the one completion.
  m_list.clearRemainingFilesToAdd();
  m_harness.clock().advance(0.33);
  EXPECT_TRUE(m_list.allFilesHaveBeenAdded());
  finishBatch();
  EXPECT_EQ(listedNames(), QStringList{QStringLiteral("c.pdf")});
  EXPECT_EQ(completed.count(), 1);
}

TEST_F(FileListIntakeTest, TheEndOfABatchLeavesTheSelectionWhenTheWindowSaysSo) {
  // With this callback answering false, the selection stays as it was, here empty; without it, the
  // end of a batch selects the file taken last.
  m_list.setMaySelectLastAddedFile([] { return false; });
  m_list.addFiles({pdf(QStringLiteral("a.pdf"))});
  finishBatch();
  EXPECT_TRUE(m_list.selectedFiles().isEmpty());
}

TEST_F(FileListIntakeTest, RemovedFilesLeaveMarkedAndLetGoOfTheirCopiesWhenNothingReadsThem) {
  m_list.addFiles({pdf(QStringLiteral("a.pdf"))});
  finishBatch();
  OriginalPDFFile* file = m_list.files().value(0);
  ASSERT_TRUE(file);
  // The path is kept because the original is destroyed before the last check for its working copy.
  const QString copy = file->tmpFilePath();
  ASSERT_TRUE(QFileInfo::exists(copy));
  bool writerReads = true;
  // Plays the part of a save that is still reading the copy; the lambda refers to writerReads, so
  // changing the variable later changes the answer.
  m_list.setWorkingCopyInUse([&](const OriginalPDFFile*) { return writerReads; });
  modeltest::NotificationCounter changed(
      QString::fromLatin1(model::RVCompressionStateHasChangedNotification));
  QPointer<OriginalPDFFile> guard(file);
  m_list.removeFiles({file});
  EXPECT_TRUE(m_list.files().isEmpty());
  // The file has left the list, but its object must still exist here, since it is asked for its
  // mark directly after the removal.
  EXPECT_TRUE(file->hasBeenDeleted());
  EXPECT_GE(changed.count(), 1);
  m_harness.clock().advance(1);
  // Delivers pending deletions now, so that an original released too early would already have
  // taken its copy with it when the next line looks.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(QFileInfo::exists(copy)) << "the writer still reads the copy";
  writerReads = false;
  // Once the writer is done, settle() keeps the clock and the deferred deletions going until the
  // original is destroyed; its copy has to be gone by then.
  EXPECT_TRUE(m_harness.settle([&] { return guard.isNull(); }));
  EXPECT_FALSE(QFileInfo::exists(copy));
}

// Builds small folder trees and lists what the collector finds in them. The files hold only a few
// bytes and are no real PDFs, as these tests look at paths alone. collect() gives paths relative
// to the scratch folder and keeps the collector's order, so the expectations check the order as
// well.
class PdfFileCollectorTest : public ::testing::Test {
 protected:
  QString make(const QString& relative, const QByteArray& bytes = "%PDF") {
    const QString path = m_scratch.path(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    modeltest::writeFile(path, bytes);
    return path;
  }
  QStringList collect(const QList<QUrl>& urls, model::Subfolders subfolders) {
    QStringList names;
    for (const QUrl& url : model::collectPdfFiles(urls, subfolders, QStringLiteral("ERROR #re82ewd- ")))
      names << QDir(m_scratch.root()).relativeFilePath(url.toLocalFile());
    return names;
  }
  modeltest::ScratchFolder m_scratch;
};

TEST_F(PdfFileCollectorTest, WalksDirectoriesByWhatTheyAreNotByTheirNames) {
  make(QStringLiteral("in/a.pdf"));
  make(QStringLiteral("in/B.PDF"));
  make(QStringLiteral("in/.hidden.pdf"));
  make(QStringLiteral("in/notes.txt"));
  make(QStringLiteral("in/sub/deep.pdf"));
  make(QStringLiteral("in/folder.pdf/inside.pdf"));
  make(QStringLiteral("Reports.2024/r.pdf"));
  make(QStringLiteral("outside/o.pdf"));
  // The link leads to a folder outside the one being walked. outside/o.pdf must not turn up, even
  // when subfolders are entered.
  ASSERT_TRUE(
      QFile::link(m_scratch.path(QStringLiteral("outside")), m_scratch.path(QStringLiteral("in/linked"))));
  const QUrl in = QUrl::fromLocalFile(m_scratch.path(QStringLiteral("in")));

  // The hidden file and the text file are left out, and B.PDF counts despite its capitals. It
  // comes after a.pdf, so the order ignores case; a plain byte comparison would put it first.
  EXPECT_EQ(collect({in}, model::Subfolders::skip),
            (QStringList{QStringLiteral("in/a.pdf"), QStringLiteral("in/B.PDF")}));
  // Entering subfolders adds inside.pdf and deep.pdf, while folder.pdf itself is not reported,
  // because it is a directory.
  EXPECT_EQ(collect({in}, model::Subfolders::enter),
            (QStringList{QStringLiteral("in/a.pdf"), QStringLiteral("in/B.PDF"),
                         QStringLiteral("in/folder.pdf/inside.pdf"), QStringLiteral("in/sub/deep.pdf")}));
  // A folder named like a PDF file, or with a dot in its name, is walked.
  EXPECT_EQ(collect({QUrl::fromLocalFile(m_scratch.path(QStringLiteral("in/folder.pdf"))),
                     QUrl::fromLocalFile(m_scratch.path(QStringLiteral("Reports.2024")))},
                    model::Subfolders::skip),
            (QStringList{QStringLiteral("in/folder.pdf/inside.pdf"), QStringLiteral("Reports.2024/r.pdf")}));
  // Files by their extension; other URLs are left out.
  EXPECT_EQ(collect({QUrl::fromLocalFile(m_scratch.path(QStringLiteral("in/notes.txt"))),
                     QUrl::fromLocalFile(m_scratch.path(QStringLiteral("in/B.PDF"))),
                     QUrl(QStringLiteral("https://example.org/remote.pdf"))},
                    model::Subfolders::skip),
            QStringList{QStringLiteral("in/B.PDF")});
}

}  // namespace
