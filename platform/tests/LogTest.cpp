// Tests of the diagnostic log: literal lines, redirection into a file, whole lines from many threads.
#include "platform/Log.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points standard error into a file for the test's duration and restores it afterwards.
class StderrCapture {
 public:
  // Standard error is duplicated in the initializer list, before the redirection takes over its
  // descriptor. A failure is kept in m_ok, so a test has to assert ok() before it relies on
  // contents().
  explicit StderrCapture(const QString& path) : m_saved(::dup(STDERR_FILENO)), m_path(path) {
    m_ok = platform::redirectLogToFile(path);
  }
  // Restores standard error even when a test returns early from an ASSERT.
  ~StderrCapture() {
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
  }
  bool ok() const { return m_ok; }
  // Opens the file anew by path while the redirection is still active, so a line has to be in the
  // file by the time log returns.
  QByteArray contents() const {
    QFile file(m_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private:
  int m_saved;
  QString m_path;
  bool m_ok = false;
};

class LogTest : public ::testing::Test {
 protected:
  QTemporaryDir m_dir{QDir(testsupport::testHome()).filePath(QStringLiteral("log-XXXXXX"))};
  QString path(const QString& name) const { return m_dir.filePath(name); }
};

// Passed to printf as a format, %s and %n would fetch arguments that do not exist. The empty
// string must still give a line, a lone newline.
TEST_F(LogTest, TextIsWrittenAsItIsNeverAsAFormat) {
  const QStringList lines = {
      QStringLiteral("ERROR: #4t3iuf - database is broken. Error message: %@, %@"),
      QStringLiteral("100% done %s %n %d %2$s %%"),
      QStringLiteral("WARNING: #wiKK4 - Could not clear temp folder /home/ü/50%.pdf"),
      QString(),
  };
  StderrCapture capture(path(QStringLiteral("format.log")));
  ASSERT_TRUE(capture.ok());
  QByteArray expected;
  for (const QString& line : lines) {
    platform::log(line);
    expected += line.toUtf8() + '\n';
  }
  EXPECT_EQ(capture.contents(), expected);
}

TEST_F(LogTest, RedirectionAppendsAndCreatesTheFolder) {
  const QString existing = path(QStringLiteral("existing.log"));
  {
    // The inner scope closes the file, which flushes it, before the log appends.
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("earlier run\n");
  }
  {
    StderrCapture capture(existing);
    ASSERT_TRUE(capture.ok());
    platform::log(QStringLiteral("PDF Vindorax did launch."));
    EXPECT_EQ(capture.contents(), QByteArray("earlier run\nPDF Vindorax did launch.\n"));
  }

  // Neither Deep nor Logs exists yet, so the redirection has to make both.
  const QString fresh = path(QStringLiteral("Deep/Logs/PDF Vindorax.log"));
  StderrCapture capture(fresh);
  ASSERT_TRUE(capture.ok());
  platform::log(QStringLiteral("first"));
  EXPECT_EQ(capture.contents(), QByteArray("first\n"));
  struct stat info;
  ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LogTest, FailedRedirectionKeepsTheCurrentDestination) {
  StderrCapture capture(path(QStringLiteral("current.log")));
  ASSERT_TRUE(capture.ok());
  const QString blocker = path(QStringLiteral("plain-file"));
  {
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // A plain file cannot be a parent folder, so this path cannot be created. Later lines must keep
  // going to current.log.
  EXPECT_FALSE(platform::redirectLogToFile(blocker + QStringLiteral("/sub/x.log")));
  platform::log(QStringLiteral("still here"));
  EXPECT_TRUE(capture.contents().endsWith("still here\n"));
}

// The limit itself is allowed: 100 bytes stay and 101 are moved to app.log.1, whose former content
// is lost. The log's own name is free afterwards.
TEST_F(LogTest, ALargeLogBecomesTheOlderFile) {
  const QString log = path(QStringLiteral("app.log"));
  const auto write = [](const QString& file, const QByteArray& bytes) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
  };
  write(log, QByteArray(100, 'a'));
  write(log + QStringLiteral(".1"), "oldest");
  EXPECT_FALSE(platform::rotateLogFile(log, 100));
  EXPECT_TRUE(QFileInfo::exists(log));
  write(log, QByteArray(101, 'b'));
  EXPECT_TRUE(platform::rotateLogFile(log, 100));
  EXPECT_FALSE(QFileInfo::exists(log));
  QFile older(log + QStringLiteral(".1"));
  ASSERT_TRUE(older.open(QIODevice::ReadOnly));
  EXPECT_EQ(older.readAll(), QByteArray(101, 'b'));
}

TEST_F(LogTest, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  StderrCapture capture(path(QStringLiteral("threads.log")));
  ASSERT_TRUE(capture.ok());
  // The long tail makes a line that was cut or mixed with another easy to detect.
  const QString padding(200, QLatin1Char('x'));
  std::vector<std::unique_ptr<QThread>> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop variable changes while the thread runs; padding may be a
    // reference, as the threads are waited for below before it goes.
    threads.emplace_back(QThread::create([t, &padding] {
      for (int i = 0; i < kLines; ++i) platform::log(QStringLiteral("t%1 l%2 ").arg(t).arg(i) + padding);
    }));
    threads.back()->start();
  }
  for (auto& thread : threads) thread->wait();

  const QList<QByteArray> lines = capture.contents().split('\n');
  ASSERT_EQ(lines.size(), kThreads * kLines + 1);  // the last element follows the final newline
  QSet<QByteArray> seen;
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].endsWith(padding.toUtf8())) << lines[i].constData();
    // Thread and line number make the texts distinct, so a set of 8 * 300 = 2400 shows that none
    // was lost or written twice.
    seen.insert(lines[i]);
  }
  EXPECT_EQ(seen.size(), kThreads * kLines);
}

}  // namespace
