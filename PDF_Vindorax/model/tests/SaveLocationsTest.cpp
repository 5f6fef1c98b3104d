// Where saved files go: the proposed names, the start folders, free names, the temporary
// locations, batches of writes and the after-save plan.
#include <model/saving/AfterSaveAction.h>
#include <model/saving/SaveLocations.h>
#include <model/saving/WriteBatch.h>

#include <platform/AppPaths.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Creates an empty file, or empties an existing one, and closes it when the QFile goes out of
// scope. The result is false when the file cannot be opened, for instance because its folder is
// missing.
bool touch(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly);
}

TEST(SaveLocations, TheProposedNameCarriesThePostfixOnlyWhenOneIsSetAndAppended) {
  struct Case {
    QString postfix;
    bool append;
    QString expected;
  };
  // With a postfix the name is built from the title and ends in a lower-case ".pdf". In the other
  // two rows the file name comes back untouched, which the capital ".PDF" makes visible. An empty
  // postfix counts as none, even when appending is on.
  const QList<Case> cases{
      {QStringLiteral(" -compressed"), true, QStringLiteral("Report -compressed.pdf")},
      {QStringLiteral(" -compressed"), false, QStringLiteral("Report.PDF")},
      {QString(), true, QStringLiteral("Report.PDF")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        model::proposedSaveName(QStringLiteral("Report"), QStringLiteral("Report.PDF"), c.postfix, c.append),
        c.expected)
        << c.postfix.toStdString() << " " << c.append;
}

TEST(SaveLocations, TheStartFolderFollowsTheSaveDestinationSetting) {
  // Three different places, so that a mixed-up setting cannot pass by chance. They are only
  // compared as URLs and need not exist.
  const QUrl last = QUrl::fromLocalFile(QStringLiteral("/home/u/Saved"));
  const QUrl original = QUrl::fromLocalFile(QStringLiteral("/home/u/In/a.pdf"));
  const QUrl custom = QUrl::fromLocalFile(QStringLiteral("/home/u/Custom"));
  using D = model::SaveDesternationType;
  EXPECT_EQ(model::saveDirectory(D::lastSaveFolder, last, original, custom), last);
  // The original's URL is handed back as it is, with the file name still in it; it is not cut down
  // to the folder.
  EXPECT_EQ(model::saveDirectory(D::originalFolder, last, original, custom), original);
  EXPECT_EQ(model::saveDirectory(D::customFolder, last, original, custom), custom);
  // No folder saved yet: the panel starts without one.
  EXPECT_TRUE(model::saveDirectory(D::lastSaveFolder, QUrl(), original, custom).isEmpty());
}

TEST(SaveLocations, ACopyIsNamedLikeItsOriginalOrWithThePostfix) {
  // When appending is off the postfix is ignored, although one is given, and the copy keeps the
  // original's file name.
  EXPECT_EQ(model::copyDestination(QStringLiteral("/out"), QStringLiteral("/in/Scan 1.pdf"),
                                   QStringLiteral("Scan 1"), QStringLiteral(" small"), false),
            QStringLiteral("/out/Scan 1.pdf"));
  // The slash at the end of the folder must not be doubled, and the postfix goes before the
  // extension.
  EXPECT_EQ(model::copyDestination(QStringLiteral("/out/"), QStringLiteral("/in/Scan 1.pdf"),
                                   QStringLiteral("Scan 1"), QStringLiteral(" small"), true),
            QStringLiteral("/out/Scan 1 small.pdf"));
}

TEST(SaveLocations, TakenNamesGetTheFirstFreeNumber) {
  QTemporaryDir dir;
  const QString report = dir.filePath(QStringLiteral("Report.txt"));
  // A name that is still free comes back unchanged; numbers are used only for taken ones.
  EXPECT_EQ(model::freeFileName(report), report);
  ASSERT_TRUE(touch(report));
  ASSERT_TRUE(touch(dir.filePath(QStringLiteral("Report 2.txt"))));
  // Counting starts at 2 and stops at the first gap: "Report" and "Report 2" exist, so the answer
  // is "Report 3".
  EXPECT_EQ(model::freeFileName(report), dir.filePath(QStringLiteral("Report 3.txt")));
  // Names a batch has reserved count as taken, and names without an extension work the same way.
  EXPECT_EQ(model::freeFileName(report, {dir.filePath(QStringLiteral("Report 3.txt"))}),
            dir.filePath(QStringLiteral("Report 4.txt")));
  // Without an extension the number simply goes at the end.
  ASSERT_TRUE(touch(dir.filePath(QStringLiteral("README"))));
  EXPECT_EQ(model::freeFileName(dir.filePath(QStringLiteral("README"))),
            dir.filePath(QStringLiteral("README 2")));
  // A dangling link takes its name too.
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("link.pdf"))));
  // QFile::exists follows links and reports false for this one, so a plain existence check would
  // call the name free.
  EXPECT_EQ(model::freeFileName(dir.filePath(QStringLiteral("link.pdf"))),
            dir.filePath(QStringLiteral("link 2.pdf")));
}

TEST(SaveLocations, TemporaryLocationsAreFoldersNotWordsInAPath) {
  QTemporaryDir scratch;
  // absolutePath drops the last part of the path, so this is the folder that holds the
  // application's temporary folder.
  const QString own = QFileInfo(platform::AppPaths::temporaryDir()).absolutePath();
  const QStringList roots = model::temporaryLocations();
  EXPECT_TRUE(roots.contains(QStringLiteral("/tmp")));
  EXPECT_TRUE(roots.contains(QStringLiteral("/var/tmp")));
  EXPECT_TRUE(roots.contains(own));
  struct Case {
    QString path;
    bool temporary;
  };
  // A location has to match as a whole folder from the root of the path. "/tmpfiles" merely begins
  // with the same letters, and "/home/u/tmp" has the name in the wrong place. The last two rows
  // show that the home folder is taken out even when it lies below a temporary one, while the
  // temporary folder keeps its status.
  const QList<Case> cases{
      {QStringLiteral("/tmp/mail-attachment.pdf"), true},
      {QStringLiteral("/var/tmp/x/y.pdf"), true},
      {own + QStringLiteral("/ABC.pdf"), true},
      // Folders of a user that merely carry such names.
      {QStringLiteral("/tmpfiles/a.pdf"), false},
      {QStringLiteral("/home/u/private/var/a.pdf"), false},
      {QStringLiteral("/home/u/Library/a.pdf"), false},
      {QStringLiteral("/home/u/tmp/a.pdf"), false},
      {QStringLiteral("/private/a.pdf"), false},
      // The tests' home lies in /tmp, as a guest session's does: its files are the user's own,
      // its temporary folder is still temporary.
      {QDir::homePath() + QStringLiteral("/Documents/a.pdf"), false},
      {QDir::tempPath() + QStringLiteral("/a.pdf"), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(model::isTemporaryLocation(c.path), c.temporary) << c.path.toStdString();

  // The runtime folder counts when it is set, and a link into a temporary folder counts too.
  QTemporaryDir runtime;
  // Environment variables belong to the whole process, so this one is set only after the table has
  // run and is removed again at the end of the test.
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  // The file does not exist yet; its path alone is enough for the answer.
  EXPECT_TRUE(model::isTemporaryLocation(runtime.filePath(QStringLiteral("doc.pdf"))));
  const QString link = scratch.filePath(QStringLiteral("looks-like-home"));
  ASSERT_TRUE(QFile::link(runtime.path(), link));
  ASSERT_TRUE(touch(runtime.filePath(QStringLiteral("doc.pdf"))));
  EXPECT_TRUE(model::isTemporaryLocation(link + QStringLiteral("/doc.pdf")));
  qunsetenv("XDG_RUNTIME_DIR");
}

TEST(WriteBatch, OneFileOfABatchNeverReplacesAnotherAndTheEndComesOnceAfterTheLastWrite) {
  QTemporaryDir dir;
  // One entry for each time the end is reported, so the size tells how often and the entry tells
  // with which files.
  QList<QList<QUrl>> ends;
  model::WriteBatch batch([&ends](const QList<QUrl>& written) { ends << written; });
  const QString a = batch.reserve(dir.filePath(QStringLiteral("x.pdf")));
  // Nothing has been written yet, so "x.pdf" is free on disk. It is taken only because the batch
  // remembers the line before.
  const QString b = batch.reserve(dir.filePath(QStringLiteral("x.pdf")));
  const QString c = batch.reserve(dir.filePath(QStringLiteral("y.pdf")));
  EXPECT_EQ(a, dir.filePath(QStringLiteral("x.pdf")));
  EXPECT_EQ(b, dir.filePath(QStringLiteral("x 2.pdf")));
  EXPECT_EQ(c, dir.filePath(QStringLiteral("y.pdf")));
  // All three writes are started before the first one completes. After two completions one is
  // still open, so the end must not have come.
  for (int i = 0; i < 3; ++i) batch.started();
  batch.completed(QUrl::fromLocalFile(a), true);
  batch.completed(QUrl::fromLocalFile(b), true);
  EXPECT_TRUE(ends.isEmpty());
  // The last write fails: the end still comes, with the files that were written.
  batch.completed(QUrl::fromLocalFile(c), false);
  ASSERT_EQ(ends.size(), 1);
  EXPECT_EQ(ends.first(), (QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
  // A completion that arrives after the end does not bring a second one, even when it reports
  // success.
  batch.completed(QUrl::fromLocalFile(c), true);
  EXPECT_EQ(ends.size(), 1);

  model::WriteBatch empty([&ends](const QList<QUrl>& written) { ends << written; });
  // Nothing was started in this batch, so a completion brings no end. Both batches report into the
  // same list, whose size therefore stays 1.
  empty.completed(QUrl(), true);
  EXPECT_EQ(ends.size(), 1);
}

TEST(AfterSavePlan, ElevenCopiesAreOpenedOnlyAfterAQuestionTenWithout) {
  QList<QUrl> ten, eleven;
  // The lists share their first ten files, 0 to 9, and differ only by the eleventh, so they lie on
  // either side of the limit.
  for (int i = 0; i < 11; ++i) {
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/out/%1.pdf").arg(i));
    if (i < 10) ten << url;
    eleven << url;
  }
  using A = model::AfterSaveActionType;
  using S = model::AfterSavePlan::Step;
  using F = model::SavedFiles;
  struct Case {
    A action;
    F saved;
    // A pointer to one of the two lists above, which outlive the table.
    const QList<QUrl>* files;
    S step;
  };
  const QList<Case> cases{
      {A::openInDefaultViewer, F::copies, &ten, S::open},
      {A::openInDefaultViewer, F::copies, &eleven, S::askThenOpen},
      // Restores open every file without the question.
      {A::openInDefaultViewer, F::restores, &eleven, S::open},
      {A::openInDefaultViewer, F::one, &ten, S::open},
      {A::revealInFileManager, F::copies, &eleven, S::reveal},
      {A::nothing, F::copies, &eleven, S::nothing},
  };
  for (const Case& c : cases) {
    const model::AfterSavePlan plan = model::afterSavePlan(c.action, c.saved, *c.files);
    EXPECT_EQ(plan.step, c.step) << int(c.action) << " " << int(c.saved) << " " << c.files->size();
    // The plan carries the full list for askThenOpen as well, so the files are at hand once the
    // question is answered.
    if (c.step != S::nothing) {
      EXPECT_EQ(plan.files, *c.files);
    }
  }
  // With no files there is nothing to reveal, so the chosen action falls away.
  EXPECT_EQ(model::afterSavePlan(A::revealInFileManager, F::copies, {}).step, S::nothing);
}

}  // namespace
