// The watched folder on the test clock: what is taken, when, and what never is.
#include "ActionTestSupport.h"

#include <action/FolderAction.h>
#include <action/FolderWatcher.h>

#include <platform/MainQueue.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using action::FolderWatcher;

namespace actiontest {
namespace {

// Time passes only through m_clock, and scan() is called by hand where a change in the folder
// should be noticed, so the tests do not depend on file system events or real waiting.
class FolderWatcherTest : public ActionTest {
 protected:
  // The folder has to exist before a watcher starts, since start() fails on a missing one.
  void SetUp() override {
    ActionTest::SetUp();
    QDir().mkpath(folder());
  }
  QString folder() const { return path("watched"); }
  QString inFolder(const QString& name) const { return QDir(folder()).filePath(name); }

  // Starts a watcher whose arrivals are collected.
  std::unique_ptr<FolderWatcher> watcher() {
    auto watcher = std::make_unique<FolderWatcher>(folder());
    QString error;
    EXPECT_TRUE(watcher->start(&error)) << qPrintable(error);
    QObject::connect(watcher.get(), &FolderWatcher::filesArrived,
                     [this](const QStringList& paths) { m_arrived.append(paths); });
    return watcher;
  }
  // Adds to the end of the file, so its size changes while its name stays the same.
  static void append(const QString& path, int bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray(bytes, 'y'));
  }

  platform::TestClock m_clock;
  // One entry for each signal, so its size counts batches and not files.
  QList<QStringList> m_arrived;
};

// Four files are added, but only two may arrive: the text file and the hidden one are passed over,
// and so is the PDF that was there before the watch. The ending is matched without regard to case.
TEST_F(FolderWatcherTest, ACopiedFileIsTakenOnceWhenItStoppedChanging) {
  writeInput(inFolder("there-before.pdf"));
  auto w = watcher();
  writeInput(inFolder("new.pdf"));
  writeInput(inFolder("notes.txt"));
  writeInput(inFolder(".hidden.pdf"));
  writeInput(inFolder("UPPER.PDF"));
  w->scan();
  m_clock.advance(FolderWatcher::stableSeconds - 0.1);
  EXPECT_TRUE(m_arrived.isEmpty()) << "not before it has stayed the same for a while";
  // The first step stopped 0.1 seconds short of the stable period, and this one goes 0.1 seconds
  // past it.
  m_clock.advance(0.2);
  m_clock.advance(FolderWatcher::stableSeconds);
  ASSERT_EQ(m_arrived.size(), 1);
  // Both files come in one batch, sorted by character code, which puts the capital "U" before the
  // small "n".
  EXPECT_EQ(m_arrived.first(), (QStringList{inFolder("UPPER.PDF"), inFolder("new.pdf")}));
  w->scan();
  m_clock.advance(FolderWatcher::stableSeconds * 3);
  EXPECT_EQ(m_arrived.size(), 1) << "taken once";
}

TEST_F(FolderWatcherTest, AFileStillBeingWrittenWaitsUntilItsSizeStaysTheSame) {
  auto w = watcher();
  const QString growing = inFolder("download.pdf");
  writeInput(growing, 100);
  w->scan();
  // Each round lets a full period pass and then adds 1000 bytes, so the size goes from 100 to 4100
  // and the wait has to begin again every time.
  for (int step = 0; step < 4; ++step) {
    m_clock.advance(FolderWatcher::stableSeconds);
    append(growing, 1000);
    EXPECT_TRUE(m_arrived.isEmpty()) << "step " << step;
  }
  // Two periods are needed after the last append: the first can still find a new size, and the
  // second then finds it unchanged.
  m_clock.advance(FolderWatcher::stableSeconds);
  m_clock.advance(FolderWatcher::stableSeconds);
  ASSERT_EQ(m_arrived.size(), 1);
  EXPECT_EQ(m_arrived.first(), QStringList{growing});

  const QString empty = inFolder("empty.pdf");
  writeInput(empty, 0);
  w->scan();
  m_clock.advance(FolderWatcher::stableSeconds * 3);
  EXPECT_EQ(m_arrived.size(), 1) << "an empty file waits for its content";
  // No scan() follows, so the watcher has to have kept the empty file in mind and looked at it
  // again by itself.
  append(empty, 10);
  m_clock.advance(FolderWatcher::stableSeconds * 2);
  EXPECT_EQ(m_arrived.size(), 2);
}

// While paused, the watcher must not hand over what the action is writing.
TEST_F(FolderWatcherTest, TheActionsOwnFilesNeverComeBackButLaterChangesDo) {
  auto w = watcher();
  w->setPaused(true);
  const QString result = inFolder("report 2.pdf");
  const QString replaced = inFolder("report.pdf");
  writeInput(result);
  writeInput(replaced);
  w->scan();
  m_clock.advance(FolderWatcher::stableSeconds * 3);
  EXPECT_TRUE(m_arrived.isEmpty()) << "nothing is taken while the action writes";
  // The files are noted before the pause ends; the other way round, the next scan could take them
  // for arrivals.
  w->noteOwnFiles({result, replaced});
  w->setPaused(false);
  w->scan();
  m_clock.advance(FolderWatcher::stableSeconds * 3);
  EXPECT_TRUE(m_arrived.isEmpty());

  // 4000 bytes instead of the 1000 that were noted. The watcher remembers the state of its own
  // files and not just their names, so a changed file under a noted name counts as new.
  writeInput(replaced, 4000);  // the user puts a new file under that name
  w->scan();
  m_clock.advance(FolderWatcher::stableSeconds * 2);
  ASSERT_EQ(m_arrived.size(), 1);
  EXPECT_EQ(m_arrived.first(), QStringList{replaced});
}

// The message has to name the folder, so that the user can see which path was wrong.
TEST_F(FolderWatcherTest, AMissingFolderCannotBeWatched) {
  FolderWatcher missing(path("nowhere"));
  QString error;
  EXPECT_FALSE(missing.start(&error));
  EXPECT_TRUE(error.contains(path("nowhere")));
}

// Joins the watcher to a real action over the recording library. The result lands in the watched
// folder itself, where it would be compressed again without end if the folder action did not note
// it as its own.
TEST_F(FolderWatcherTest, TheFolderActionCompressesAnArrivalOnceAndNotItsResult) {
  action::PDF_Vindorax_Action action(action::PDF_Vindorax_Action::bundleDefinition(), batchCompressor());
  action::FolderAction folderAction(folder(), action);
  QString error;
  ASSERT_TRUE(folderAction.start(&error)) << qPrintable(error);
  QList<QStringList> outputs;
  QObject::connect(&folderAction, &action::FolderAction::runEnded,
                   [&outputs](const QStringList&, const QStringList& written, const QString&) {
                     outputs.append(written);
                   });
  writeInput(inFolder("scan.pdf"));
  folderAction.watcher().scan();
  m_clock.advance(FolderWatcher::stableSeconds * 2);
  // The engine reports on the main queue half a second after each file.
  for (int i = 0; i < 50 && outputs.isEmpty(); ++i) {
    m_clock.advance(0.5);
    testsupport::processEventsUntil([] { return false; }, std::chrono::milliseconds(20));
  }
  ASSERT_EQ(outputs.size(), 1);
  EXPECT_EQ(outputs.first(), QStringList{inFolder("scan 2.pdf")}) << "beside the original, under a new name";
  folderAction.watcher().scan();
  // Four stable periods are more than a new file needs to be taken, so a result seen as an arrival
  // would have started a second run by now.
  m_clock.advance(FolderWatcher::stableSeconds * 4);
  QCoreApplication::processEvents();
  EXPECT_EQ(outputs.size(), 1) << "the result is not compressed again";
}

}  // namespace
}  // namespace actiontest
