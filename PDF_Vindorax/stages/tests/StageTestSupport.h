// Helpers of the stage tests: the application with its window on the test clock, the stages in
// it, and protected fixtures made with the qpdf command.
#pragma once

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <memory>

namespace model {
class CompressedPDFFile;
class FilesArrayController;
class OriginalPDFFile;
}  // namespace model

namespace shell {
class MainWindowController;
class SplitViewItem;
}  // namespace shell

namespace stages {
class FileCompressionResultStageViewController;
class FileDropStageViewController;
class FileStageTabViewController;
}  // namespace stages

namespace stagetest {

// Encrypts source into target with qpdf --encrypt (AES-256, streams left uncompressed) and the
// given passwords and restrictions (e.g. "--print=none"); false with a test failure when qpdf fails.
bool encryptPdf(const QString& source, const QString& target, const QString& userPassword,
                const QString& ownerPassword, const QStringList& restrictions = {});

// The application launched with its main window shown, animations off, on the test clock.
class StageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  uitest::AppHarness& harness() { return *m_harness; }
  platform::TestClock& clock() { return m_harness->clock(); }
  model::FilesArrayController* files();
  shell::MainWindowController* window();
  stages::FileStageTabViewController* tabs();
  stages::FileDropStageViewController* dropStage();
  stages::FileCompressionResultStageViewController* resultStage();
  shell::SplitViewItem* sidebar();

  // Adds the files and waits until every one is listed and nothing is added any more.
  bool addFiles(const QStringList& paths);
  // A fresh file of the harness's scratch folder made smaller by the optimiser, listed.
  model::OriginalPDFFile* addSimpleFile(const QString& name);
  // The listed file at path, selected alone.
  model::OriginalPDFFile* select(const QString& path);
  bool settle(const std::function<bool()>& predicate) { return m_harness->settle(predicate); }
  // Runs events without moving the clock.
  static void processEvents();

 private:
  std::unique_ptr<uitest::AppHarness> m_harness;
};

}  // namespace stagetest
