/*
 * Creates input files, converts between paths and IntentFile lists, and collects the responses
 * given to a completion callback. Answers keeps its responses behind a mutex in shared state, so a
 * callback on another thread can append while the test polls the count through wait. The first
 * response means something only once wait has returned true.
 */
#include "IntentsTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace intentstest {

QString writeInput(const QString& path, int size) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  // The content names the file, so results can be told apart.
  QByteArray bytes = path.toUtf8() + '\n';
  // When size is smaller than the path and its newline, the padding clamps to zero and left cuts
  // the name, so the file still gets size bytes.
  bytes.append(QByteArray(std::max<qsizetype>(0, size - bytes.size()), 'x'));
  file.write(bytes.left(size));
  return path;
}

intents::IntentFile fileAt(const QString& path) {
  return intents::IntentFile::fileWithFileURL(QUrl::fromLocalFile(path), QFileInfo(path).fileName());
}

QList<intents::IntentFile> filesAt(const QStringList& paths) {
  QList<intents::IntentFile> files;
  for (const QString& path : paths) files.append(fileAt(path));
  return files;
}

QStringList pathsOf(const QList<intents::IntentFile>& files) {
  QStringList paths;
  for (const intents::IntentFile& file : files) paths.append(file.path());
  return paths;
}

std::function<void(const intents::IntentResponse&)> Answers::completion() {
  // Captures the shared state instead of this, so an answer that arrives after the Answers object
  // is gone still has somewhere to go.
  std::shared_ptr<Shared> shared = m_shared;
  return [shared](const intents::IntentResponse& response) {
    QMutexLocker lock(&shared->mutex);
    shared->responses.append(response);
  };
}

int Answers::count() const {
  QMutexLocker lock(&m_shared->mutex);
  return static_cast<int>(m_shared->responses.size());
}

intents::IntentResponse Answers::first() const {
  QMutexLocker lock(&m_shared->mutex);
  // With no answer yet, value(0) gives a default response instead of an out-of-range access.
  return m_shared->responses.value(0);
}

bool Answers::wait() const {
  // The lock is taken anew for each check and is not held while events run, so callbacks can get
  // in.
  return testsupport::processEventsUntil([this] { return count() > 0; });
}

intents::IntentEngine IntentsTest::testEngine() const {
  intents::IntentEngine engine;
  engine.batchCompress = batchCompressor();
  engine.resultsFolder = path("results");
  return engine;
}

QStringList IntentsTest::trashedFiles() {
  // A folder that does not exist lists as empty, the same as an empty Trash.
  return QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files"))
      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace intentstest
