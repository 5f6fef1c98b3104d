// One run of the workflow action's host: compress the files after "--" with the saved parameters
// of a workflow, show and save those parameters (--configure), or watch a folder (--watch).
#pragma once

#include "action/ActionWindows.h"
#include "action/FolderAction.h"
#include "action/PDF_Vindorax_Action.h"

#include <engine/ProfileRun.h>

#include <QFileSystemWatcher>
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace action {

enum class ActionExitStatus : int {
  Success = 0,  // the run ended without an error; the view was closed (saved or not); --help
  Failure =
      1,  // the run ended with an error; the parameters could not be saved; the folder is watched already
  ArgumentError = 2,  // the arguments or the workflow cannot be used
};

class ActionCommand : public QObject {
  Q_OBJECT
 public:
  using Sink = std::function<void(const QString& text)>;

  // out receives the written paths (one a line) and --help; err the messages.
  ActionCommand(QStringList arguments, QString workingDirectory, Sink out, Sink err,
                QObject* parent = nullptr);
  ~ActionCommand() override;

  void setCompressor(engine::ProfileRun::BatchCompress compressor) { m_compressor = std::move(compressor); }
  // The windows of --gui and --configure; without them those options are refused.
  void setWindows(ActionWindows* windows) { m_windows = windows; }

  // Starts on the main thread; finished() follows once (never, while a folder is watched and its
  // workflow stays).
  void start();
  // Ends watching a folder (the host's answer to SIGTERM and SIGINT), once a run in progress has
  // ended, so no file is left half handled.
  void stopWatching();

  static bool wantsGui(const QStringList& arguments);
  static QString helpText();

  // The watcher, while a folder is watched (tests drive its checks).
  FolderAction* folderAction() const { return m_folderAction.get(); }

 Q_SIGNALS:
  void finished(int exitStatus);

 private:
  void runOnFiles(const QStringList& files, bool gui);
  void configure();
  void watch(const QString& folder);
  void workflowChanged();
  void finish(ActionExitStatus status);

  QStringList m_arguments;
  QString m_workingDirectory;
  Sink m_out;
  Sink m_err;
  engine::ProfileRun::BatchCompress m_compressor;
  ActionWindows* m_windows = nullptr;
  QString m_workflowPath;
  std::unique_ptr<PDF_Vindorax_Action> m_action;
  std::unique_ptr<FolderAction> m_folderAction;
  std::unique_ptr<QLockFile> m_watchLock;
  QFileSystemWatcher m_workflowWatcher;
  bool m_stopping = false;
  bool m_finished = false;
};

}  // namespace action
