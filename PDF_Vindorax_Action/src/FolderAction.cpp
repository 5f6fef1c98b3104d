// Runs of the action on the folder's arrivals; the folder is not looked at while one runs.
#include "action/FolderAction.h"

#include "action/DescriptorList.h"
#include "action/RVLog.h"

namespace action {

FolderAction::FolderAction(const QString& folder, PDF_Vindorax_Action& action, QObject* parent)
    : QObject(parent), m_watcher(folder), m_action(action) {
  connect(&m_watcher, &FolderWatcher::filesArrived, this, &FolderAction::take);
  // The action may end a run on an engine thread; the folder is only touched here.
  connect(&m_action, &BundleAction::runFinished, this, &FolderAction::runFinished, Qt::QueuedConnection);
}

bool FolderAction::start(QString* error) {
  return m_watcher.start(error);
}

void FolderAction::stop() {
  m_stopped = true;
  m_waiting.clear();
  m_watcher.setPaused(true);
}

void FolderAction::take(const QStringList& paths) {
  if (m_stopped) return;
  for (const QString& path : paths)
    if (!m_waiting.contains(path)) m_waiting.append(path);
  if (m_running.isEmpty()) runNext();
}

void FolderAction::runNext() {
  if (m_waiting.isEmpty()) return;
  m_running = m_waiting;
  m_waiting.clear();
  // While the action writes into the folder its files must not look like arrivals.
  m_watcher.setPaused(true);
  RVLog(QStringLiteral("Folder action: compressing %1 arrived file(s)").arg(m_running.size()));
  m_action.runAsynchronouslyWithInput(QVariant::fromValue(DescriptorList::ofPaths(m_running, QString())));
}

void FolderAction::runFinished(const QStringList& outputs, const QString& error) {
  const QStringList inputs = m_running;
  m_running.clear();
  // The results, and the inputs a result replaced, are the action's own from now on.
  m_watcher.noteOwnFiles(outputs + inputs);
  m_watcher.setPaused(m_stopped);
  Q_EMIT runEnded(inputs, outputs, error);
  runNext();
}

}  // namespace action
