#include "IntentsTestSupport.h"

#include <PdfOptimizeRecording.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QUrl>

namespace intentstest {

QString writeInput(const QString& path, int size) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  // The content names the file, so results can be told apart.
  QByteArray bytes = path.toUtf8() + '\n';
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
  return m_shared->responses.value(0);
}

bool Answers::wait() const {
  return testsupport::processEventsUntil([this] { return count() > 0; });
}

void IntentsTest::SetUp() {
  ASSERT_TRUE(m_dir.isValid());
  PdfOptimizeRecordingReset();
  m_compressor = std::make_unique<engine::PDFCompressor>();
  m_compressor->setOutputSink([](const QString&) {});
}

void IntentsTest::TearDown() {
  m_compressor->compressionQueue()->waitForDone();
  QCoreApplication::processEvents();
  m_compressor.reset();
  PdfOptimizeRecordingReset();
}

QString IntentsTest::path(const QString& name) const {
  return QDir(m_dir.path()).filePath(name);
}

engine::ProfileRun::BatchCompress IntentsTest::recordingCompressor() {
  engine::PDFCompressor* compressor = m_compressor.get();
  return [compressor](const QStringList& inputs, const QString& folder, const QStringList& outputs,
                      const engine::ProfileDictionary& profile, bool overwrite, bool moveToTrash, bool async,
                      bool verbose, engine::PDFCompressor::Progress progress,
                      engine::PDFCompressor::BatchCompletion completion) {
    compressor->batchCompress(inputs, folder, outputs, profile, overwrite, moveToTrash, async, verbose,
                              std::move(progress), std::move(completion));
  };
}

intents::IntentEngine IntentsTest::testEngine() {
  intents::IntentEngine engine;
  engine.batchCompress = recordingCompressor();
  engine.resultsFolder = path("results");
  return engine;
}

QStringList IntentsTest::trashedFiles() {
  return QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files"))
      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace intentstest
