#include "UiTestSupport.h"

#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>

#include <platform/AppPaths.h>
#include <platform/UserDefaults.h>

#include <engine/PDFCompressor.h>
#include <model/documents/PDFFile.h>

#include <PdfBuilder.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QWidget>

namespace uitest {

bool writeSimplePdf(const QString& path, int padding) {
  std::string content = "BT /F1 24 Tf 72 720 Td (Hello) Tj ET\n";
  while (static_cast<int>(content.size()) < padding) content += "0 0 m 100 100 l S\n";
  testsupport::PdfBuilder builder;
  builder.addPage(content, "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
  // Missing parent folders are made first, so a test may name a file such as folder/A.PDF in an
  // empty directory.
  QDir().mkpath(QFileInfo(path).absolutePath());
  try {
    builder.save(QFile::encodeName(path).toStdString());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void ScriptedPrompter::alert(QWidget*, const shell::AlertRequest& request,
                             std::function<void(int, bool)> reply) {
  alerts << request;
  // There is one slot for a held answer: a second alert raised while holding replaces the first
  // one's reply.
  if (holdAlerts) {
    heldAnswer = std::move(reply);
    return;
  }
  // The reply runs before alert() returns, so callers must have their own state in order before
  // they ask. The tick is reported only for a request that has a suppression title, since without
  // one there is no box to tick.
  reply(answer(request), tickSuppression && !request.suppressionTitle.isEmpty());
}

void ScriptedPrompter::openPanel(QWidget*, const shell::OpenPanelRequest& request,
                                 std::function<void(const QList<QUrl>&)> chosen) {
  openPanels << request;
  chosen(nextOpenPanel);
}

void ScriptedPrompter::savePanel(QWidget*, const shell::SavePanelRequest& request,
                                 std::function<void(const QUrl&)> chosen) {
  savePanels << request;
  chosen(nextSavePanel);
}

void ScriptedPrompter::savePanelWithTags(QWidget*, const shell::SavePanelRequest& request,
                                         std::function<void(const QUrl&, const QStringList&)> chosen) {
  savePanels << request;
  // An empty URL stands for a cancelled panel, which hands back no tags either.
  chosen(nextSavePanel, nextSavePanel.isEmpty() ? QStringList() : nextSaveTags);
}

AppHarness::AppHarness(QDBusConnection bus)
    : m_userFolder(QDir::homePath() + QStringLiteral("/user-files-XXXXXX")),
      m_clock(std::make_unique<platform::TestClock>()),
      m_prompter(std::make_shared<ScriptedPrompter>()) {
  // Cached settings and the files behind them are both cleared, so nothing from an earlier harness
  // in this process or an earlier run reaches the delegate built below.
  platform::UserDefaults::resetSharedInstances();
  QFile::remove(platform::AppPaths::standardDefaultsFile());
  QFile::remove(platform::AppPaths::groupDefaultsFile());
  QFile::remove(platform::AppPaths::profileStoreFile());
  platform::UserDefaults::resetSharedInstances();
  shell::AppDelegate::Environment environment;
  environment.bus = bus;
  environment.prompter = m_prompter;
  // Quitting is only counted, so a test that quits the application goes on running.
  environment.terminateApplication = [this] { ++m_terminations; };
  environment.redirectLogToFile = false;
  m_app = std::make_unique<shell::AppDelegate>(environment);
}

AppHarness::~AppHarness() {
  settleFiles();
  // Work still on its way back to the main thread finds nothing to go to.
  engine::PDFCompressor::shared().compressionQueue()->waitForDone();
  model::PDFFile::sharedFileOperationQueue()->waitForDone();
  // Windows are closed while the delegate still exists, so whatever their closing sets off still
  // finds it.
  for (QWidget* window : QApplication::topLevelWidgets()) window->close();
  m_app.reset();
  // Deletions asked for with deleteLater() are carried out now, while the clock is still there; it
  // goes last.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  m_clock.reset();
}

void AppHarness::launch() {
  // The constructor leaves this to the test, which can first set settings and the prompter's
  // answers.
  m_app->applicationDidFinishLaunching();
}

QString AppHarness::writePdf(const QString& name, int padding) {
  const QString file = path(name);
  writeSimplePdf(file, padding);
  return file;
}

// The predicate is tried before the timeout, so it is asked at least once, and again right after
// the clock moved. A round costs at least 0.2 ms of real time for 50 ms of test time, so long
// delays on the clock pass quickly.
bool AppHarness::settle(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  QElapsedTimer timer;
  timer.start();
  while (true) {
    QCoreApplication::processEvents();
    // processEvents() does not carry out deleteLater() when no event loop is running, so those
    // events are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (predicate()) return true;
    if (timer.elapsed() > timeout.count()) return false;
    m_clock->advance(0.05);
    if (predicate()) return true;
    QThread::usleep(200);
  }
}

bool AppHarness::settleFiles() {
  model::FilesArrayController* files = m_app->filesArrayController();
  // One idle look is not enough, because a finished worker may still have a result queued for the
  // main thread that starts more work. Three idle looks in a row are asked for, and a busy one
  // sets the count back to 0.
  int quiet = 0;
  return settle([&] {
    const bool idle = files->allFilesHaveBeenAdded() && !files->anyFileIsCompressing() &&
                      m_clock->pendingCount() == 0 &&
                      model::PDFFile::sharedFileOperationQueue()->activeThreadCount() == 0 &&
                      engine::PDFCompressor::shared().compressionQueue()->activeThreadCount() == 0;
    quiet = idle ? quiet + 1 : 0;
    return quiet >= 3;
  });
}

}  // namespace uitest
