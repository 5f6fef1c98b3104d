// A watched folder whose arriving PDF files the workflow action compresses, one run at a time,
// without ever taking the files it wrote itself.
#pragma once

#include "action/FolderWatcher.h"
#include "action/PDF_Vindorax_Action.h"

#include <QObject>
#include <QStringList>

namespace action {

class FolderAction : public QObject {
  Q_OBJECT
 public:
  // The action must outlive this object. Main thread.
  FolderAction(const QString& folder, PDF_Vindorax_Action& action, QObject* parent = nullptr);

  bool start(QString* error);
  FolderWatcher& watcher() { return m_watcher; }
  bool isRunning() const { return !m_running.isEmpty(); }
  // Takes nothing more; a run in progress goes on to its end.
  void stop();

 Q_SIGNALS:
  // One run ended: the files it took, the files it wrote, the error (empty when none).
  void runEnded(const QStringList& inputs, const QStringList& outputs, const QString& error);

 private:
  void take(const QStringList& paths);
  void runNext();
  void runFinished(const QStringList& outputs, const QString& error);

  FolderWatcher m_watcher;
  PDF_Vindorax_Action& m_action;
  QStringList m_waiting;
  QStringList m_running;
  bool m_stopped = false;
};

}  // namespace action
