// A test base on the recording stand-in: a fresh recording, a compressor whose printed lines are
// captured, and a private folder for inputs and outputs.
#pragma once

#include "TestPdf.h"

#include <engine/PDFCompressor.h>
#include <engine/ProfileRun.h>

#include <PdfOptimizeRecording.h>

#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace enginetest {

class RecordingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_compressor = std::make_unique<engine::PDFCompressor>();
    m_compressor->setOutputSink([this](const QString& line) { m_lines.append(line); });
    PdfOptimizeRecordingReset();
  }

  void TearDown() override {
    m_compressor.reset();
    EXPECT_EQ(PdfOptimizeRecordingLiveObjects(), 0) << "a library object was not destroyed";
    PdfOptimizeRecordingReset();
  }

  QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

  // A file the stand-in opens (it only needs to exist); size bytes of filler.
  QString makeInput(const QString& name, int size = 1000) const {
    const QString p = path(name);
    QDir().mkpath(QFileInfo(p).absolutePath());
    EXPECT_TRUE(writeFile(p, QByteArray(size, 'x')));
    return p;
  }

  // The batch compression of this fixture's compressor, as the front ends take the engine's.
  engine::ProfileRun::BatchCompress batchCompressor() const {
    engine::PDFCompressor* compressor = m_compressor.get();
    return [compressor](const QStringList& inputs, const QString& folder, const QStringList& outputs,
                        const engine::ProfileDictionary& profile, engine::ExistingDestination existing,
                        engine::ReplacedFile replaced, engine::Execution execution,
                        engine::Verbosity verbosity, engine::PDFCompressor::Progress progress,
                        engine::PDFCompressor::BatchCompletion completion) {
      compressor->batchCompress(inputs, folder, outputs, profile, existing, replaced, execution, verbosity,
                                std::move(progress), std::move(completion));
    };
  }

  static QStringList recordedCalls(const char* prefix = nullptr) {
    const char* text = prefix ? PdfOptimizeRecordingCallsWithPrefix(prefix) : PdfOptimizeRecordingCalls();
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  // Recorded calls that start with one of the given names.
  static QStringList callsNamed(const QStringList& names) {
    QStringList result;
    for (const QString& call : recordedCalls()) {
      for (const QString& name : names)
        if (call.startsWith(name + QLatin1Char('('))) result.append(call);
    }
    return result;
  }

  QTemporaryDir m_dir{testsupport::testHome() + QStringLiteral("/engine-XXXXXX")};
  std::unique_ptr<engine::PDFCompressor> m_compressor;
  CapturedLines m_lines;
};

}  // namespace enginetest
