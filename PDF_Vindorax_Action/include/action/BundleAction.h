// Our small base of workflow actions: the parameters (filled from the defaults of the action's
// definition), the progress, the output and the end of a run, and the view's callbacks.
#pragma once

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace action {

class BundleAction : public QObject {
  Q_OBJECT
 public:
  // definition: the action's definition dictionary; its "AMDefaultParameters" fill the parameters.
  explicit BundleAction(QVariantMap definition, QObject* parent = nullptr);

  QVariantMap definition() const { return m_definition; }
  QVariantMap defaultParameters() const;

  // The parameters the run reads and the view edits. Main thread.
  QVariantMap parameters() const { return m_parameters; }
  void setParameters(const QVariantMap& parameters);

  // Any thread: the host shows it (progressValueChanged reaches the main thread queued).
  double progressValue() const;
  void setProgressValue(double value);

  // The paths the run hands on; set before the run finishes. Any thread.
  void setOutput(const QStringList& output);
  QStringList output() const;

  // Ends the current run, with an error's description or with none; runFinished follows once per
  // run (a second call of the same run is logged and ignored). Any thread.
  void finishRunningWithError(const std::optional<QString>& error);
  bool isRunning() const;

  // Starts a run on the input (a DescriptorList, or anything else the host passes) and returns at
  // once; the run ends with finishRunningWithError().
  void runAsynchronouslyWithInput(const QVariant& input);

  // Tells the view that the parameters changed under it.
  virtual void reset();

  // The view's callbacks.
  virtual void opened() {}
  virtual void activated() {}
  virtual void closed() {}
  virtual void parametersUpdated() {}
  virtual void updateParameters() {}

 Q_SIGNALS:
  void progressValueChanged(double value);
  void parametersReset();
  // error is empty when the run ended without one.
  void runFinished(const QStringList& output, const QString& error);

 protected:
  // The run itself; called with the run marked as started.
  virtual void run(const QVariant& input) = 0;

 private:
  QVariantMap m_definition;
  QVariantMap m_parameters;
  mutable QMutex m_mutex;  // guards the run's state below
  double m_progress = 0;
  QStringList m_output;
  bool m_running = false;
};

}  // namespace action
