// Shared pieces of the intents tests: inputs, the seam over the engine's code on the recording
// library (or fakes), and answers collected from any thread.
#pragma once

#include <RecordingFixture.h>

#include <intents/IntentEngine.h>
#include <intents/IntentFile.h>
#include <intents/IntentResponse.h>

#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <QMutex>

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

class IntentsTest : public enginetest::RecordingFixture {
 protected:
  // Inputs whose content names them, so results can be told apart.
  QString makeInput(const QString& name, int size = 1000) const { return writeInput(path(name), size); }
  // The seam with results under this test's folder and the recording compressor.
  intents::IntentEngine testEngine() const;
  // Files in the user's Trash (nothing of the actions may land there).
  static QStringList trashedFiles();
};

}  // namespace intentstest
