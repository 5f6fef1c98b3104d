// The action base: parameters, progress, output and one end per run.
#include "action/BundleAction.h"

#include <platform/Log.h>

namespace action {

// Keeps an action's parameters and the state of its run, and lets each run report one end.
// Starting a run sets the running flag, empties the output and hands over to the subclass, which
// reports progress, sets the output and then finishes. Progress, output and the flag share one
// mutex, so other threads may use them; the parameters are not covered by it.
BundleAction::BundleAction(QVariantMap definition, QObject* parent)
    : QObject(parent), m_definition(std::move(definition)), m_parameters(defaultParameters()) {}

QVariantMap BundleAction::defaultParameters() const {
  return m_definition.value(QStringLiteral("AMDefaultParameters")).toMap();
}

void BundleAction::setParameters(const QVariantMap& parameters) {
  m_parameters = parameters;
}

double BundleAction::progressValue() const {
  QMutexLocker lock(&m_mutex);
  return m_progress;
}

void BundleAction::setProgressValue(double value) {
  {
    QMutexLocker lock(&m_mutex);
    m_progress = value;
  }
  Q_EMIT progressValueChanged(value);
}

void BundleAction::setOutput(const QStringList& output) {
  QMutexLocker lock(&m_mutex);
  m_output = output;
}

QStringList BundleAction::output() const {
  QMutexLocker lock(&m_mutex);
  return m_output;
}

bool BundleAction::isRunning() const {
  QMutexLocker lock(&m_mutex);
  return m_running;
}

void BundleAction::finishRunningWithError(const std::optional<QString>& error) {
  QStringList output;
  {
    QMutexLocker lock(&m_mutex);
    if (!m_running) {
      platform::log(QStringLiteral("WARNING: a workflow action finished a run that had already ended."));
      return;
    }
    m_running = false;
    output = m_output;
  }
  // Emitted after the lock is released: a directly connected slot may call output() or
  // isRunning(), which take the same mutex. The output must therefore be set before the run is
  // finished, as the copy made above is what listeners get.
  Q_EMIT runFinished(output, error.value_or(QString()));
}

void BundleAction::runAsynchronouslyWithInput(const QVariant& input) {
  {
    QMutexLocker lock(&m_mutex);
    m_running = true;
    m_output.clear();
  }
  run(input);
}

void BundleAction::reset() {
  Q_EMIT parametersReset();
}

}  // namespace action
