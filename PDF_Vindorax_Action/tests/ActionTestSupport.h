// Shared pieces of the workflow action's tests: a private folder, inputs, the engine's code over
// the recording library, and runs waited for until they end.
#pragma once

#include <action/PDF_Vindorax_Action.h>
#include <engine/PDFCompressor.h>

#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace actiontest {

QString writeInput(const QString& path, int size = 1000);

// How a run of the action ended.
struct RunEnd {
  int ends = 0;
  QStringList output;
  QString error;
};

class ActionTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  QString path(const QString& name) const;
  QString makeInput(const QString& name, int size = 1000) const { return writeInput(path(name), size); }
  engine::ProfileRun::BatchCompress recordingCompressor();

  // Runs the action on input and waits until it ended; ends counts every end that came.
  RunEnd run(action::PDF_Vindorax_Action& action, const QVariant& input);

  QTemporaryDir m_dir{testsupport::testHome() + QStringLiteral("/action-XXXXXX")};
  std::unique_ptr<engine::PDFCompressor> m_compressor;
};

}  // namespace actiontest
