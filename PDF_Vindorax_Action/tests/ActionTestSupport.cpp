#include "ActionTestSupport.h"

#include <PdfOptimizeRecording.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

namespace actiontest {

QString writeInput(const QString& path, int size) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(size, 'x'));
  return path;
}

void ActionTest::SetUp() {
  ASSERT_TRUE(m_dir.isValid());
  PdfOptimizeRecordingReset();
  m_compressor = std::make_unique<engine::PDFCompressor>();
  m_compressor->setOutputSink([](const QString&) {});
}

void ActionTest::TearDown() {
  m_compressor->compressionQueue()->waitForDone();
  QCoreApplication::processEvents();
  m_compressor.reset();
  PdfOptimizeRecordingReset();
}

QString ActionTest::path(const QString& name) const {
  return QDir(m_dir.path()).filePath(name);
}

engine::ProfileRun::BatchCompress ActionTest::recordingCompressor() {
  engine::PDFCompressor* compressor = m_compressor.get();
  return [compressor](const QStringList& inputs, const QString& folder, const QStringList& outputs,
                      const engine::ProfileDictionary& profile, bool overwrite, bool moveToTrash, bool async,
                      bool verbose, engine::PDFCompressor::Progress progress,
                      engine::PDFCompressor::BatchCompletion completion) {
    compressor->batchCompress(inputs, folder, outputs, profile, overwrite, moveToTrash, async, verbose,
                              std::move(progress), std::move(completion));
  };
}

RunEnd ActionTest::run(action::PDF_Vindorax_Action& action, const QVariant& input) {
  auto end = std::make_shared<RunEnd>();
  auto* context = new QObject;
  QObject::connect(&action, &action::BundleAction::runFinished, context,
                   [end](const QStringList& output, const QString& error) {
                     ++end->ends;
                     end->output = output;
                     end->error = error;
                   });
  action.runAsynchronouslyWithInput(input);
  EXPECT_TRUE(testsupport::processEventsUntil([&] { return end->ends > 0; }));
  m_compressor->compressionQueue()->waitForDone();
  // Every input has reported once the run ended; anything queued after that would be a second end.
  QCoreApplication::processEvents();
  delete context;
  return *end;
}

}  // namespace actiontest
