// Helpers of the window tests: small PDF files, a prompter that answers as the test says, and an
// application delegate with a fresh store and settings on the test clock.
#pragma once

#include "shell/AppDelegate.h"
#include "shell/Prompter.h"

#include <platform/MainQueue.h>

#include <QDBusConnection>
#include <QList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

namespace uitest {

// A one-page PDF with an uncompressed content stream of about padding bytes, so that the
// optimiser makes it smaller.
bool writeSimplePdf(const QString& path, int padding = 20000);

class ScriptedPrompter : public shell::Prompter {
 public:
  void alert(QWidget* parent, const shell::AlertRequest& request,
             std::function<void(int, bool)> answer) override;
  void openPanel(QWidget* parent, const shell::OpenPanelRequest& request,
                 std::function<void(const QList<QUrl>&)> chosen) override;
  void savePanel(QWidget* parent, const shell::SavePanelRequest& request,
                 std::function<void(const QUrl&)> chosen) override;
  void savePanelWithTags(QWidget* parent, const shell::SavePanelRequest& request,
                         std::function<void(const QUrl&, const QStringList&)> chosen) override;
  void beep() override { ++beeps; }
  bool openUrl(const QUrl& url) override {
    opened << url;
    return true;
  }

  QList<shell::AlertRequest> alerts;
  std::function<int(const shell::AlertRequest&)> answer = [](const shell::AlertRequest&) { return 0; };
  // Whether the alert's "do not show again" box is ticked when it is answered.
  bool tickSuppression = false;
  // An alert left open: its answer is kept here until the test gives it.
  bool holdAlerts = false;
  std::function<void(int, bool)> heldAnswer;
  int beeps = 0;
  QList<QUrl> opened;
  QList<QUrl> nextOpenPanel;
  QUrl nextSavePanel;
  QStringList nextSaveTags;  // what the tag field of the next save panel hands back
  // The panels shown, in order.
  QList<shell::OpenPanelRequest> openPanels;
  QList<shell::SavePanelRequest> savePanels;
};

class AppHarness {
 public:
  // A bus for notifications; without one, a connection to nowhere.
  explicit AppHarness(QDBusConnection bus = QDBusConnection(QStringLiteral("none")));
  ~AppHarness();

  shell::AppDelegate& app() { return *m_app; }
  ScriptedPrompter& prompter() { return *m_prompter; }
  platform::TestClock& clock() { return *m_clock; }
  int terminations() const { return m_terminations; }
  void launch();

  QString path(const QString& name) const { return m_scratch.filePath(name); }
  QString writePdf(const QString& name, int padding = 20000);
  // A folder of the test's own outside every temporary location (beside the test binary), for
  // originals that are saved over.
  QString userPath(const QString& name) const { return m_userFolder.filePath(name); }
  // Runs events and the fake clock in steps of 50 ms until predicate() holds or timeout of real
  // time passed.
  bool settle(const std::function<bool()>& predicate,
              std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Until nothing is being added or compressed any more.
  bool settleFiles();

 private:
  QTemporaryDir m_scratch;
  QTemporaryDir m_userFolder;
  std::unique_ptr<platform::TestClock> m_clock;
  std::shared_ptr<ScriptedPrompter> m_prompter;
  std::unique_ptr<shell::AppDelegate> m_app;
  int m_terminations = 0;
};

}  // namespace uitest
