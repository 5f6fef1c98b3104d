// Shared pieces of the intents tests: a private folder, inputs, engines (the engine's code over
// the recording library, or fakes), and answers collected from any thread.
#pragma once

#include <engine/PDFCompressor.h>
#include <intents/IntentEngine.h>
#include <intents/IntentFile.h>
#include <intents/IntentResponse.h>

#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <QMutex>
#include <QTemporaryDir>

#include <memory>

namespace intentstest {

// A file of size bytes that the recording library opens (it only needs to exist).
QString writeInput(const QString& path, int size = 1000);
intents::IntentFile fileAt(const QString& path);
QList<intents::IntentFile> filesAt(const QStringList& paths);
QStringList pathsOf(const QList<intents::IntentFile>& files);

// Everything a handler answered; several answers would be a fault, so all are kept.
class Answers {
 public:
  std::function<void(const intents::IntentResponse&)> completion();
  int count() const;
  intents::IntentResponse first() const;
  // Waits (running the event loop) until an answer came.
  bool wait() const;

 private:
  struct Shared {
    mutable QMutex mutex;
    QList<intents::IntentResponse> responses;
  };
  std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

class IntentsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  QString path(const QString& name) const;
  QString makeInput(const QString& name, int size = 1000) const { return writeInput(path(name), size); }
  // The engine's batch compression over a compressor of this test (recording library).
  engine::ProfileRun::BatchCompress recordingCompressor();
  // The seam with results under this test's folder and the recording compressor.
  intents::IntentEngine testEngine();
  // Files in the user's Trash (nothing of the actions may land there).
  static QStringList trashedFiles();

  QTemporaryDir m_dir{testsupport::testHome() + QStringLiteral("/intents-XXXXXX")};
  std::unique_ptr<engine::PDFCompressor> m_compressor;
};

}  // namespace intentstest
