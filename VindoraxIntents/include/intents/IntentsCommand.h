// One run of the intents host: the request in, the parameters resolved (asking for a missing one
// when a prompt is given), the action run off the main thread, the JSON response out.
#pragma once

#include "intents/IntentEngine.h"
#include "intents/IntentRequest.h"
#include "intents/IntentResponse.h"
#include "intents/ValuePrompt.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace intents {

enum class IntentsExitStatus : int {
  Success = 0,        // the response code is success (also the status of --help)
  Failure = 1,        // any other response, or results that could not be copied
  ArgumentError = 2,  // the arguments or the request cannot be used, or a value is missing
};

class IntentsCommand : public QObject {
  Q_OBJECT
 public:
  using Sink = std::function<void(const QString& text)>;

  // out receives the JSON response (and --help), err the messages for the user.
  IntentsCommand(QStringList arguments, QString workingDirectory, Sink out, Sink err,
                 QObject* parent = nullptr);

  void setEngine(IntentEngine engine) { m_engine = std::move(engine); }
  void setStandardInputReader(std::function<QByteArray()> reader) { m_readInput = std::move(reader); }
  // The dialogs of --gui; without one, --gui is refused.
  void setPrompt(ValuePrompt* prompt) { m_prompt = prompt; }

  // Starts the run on the main thread; finished() follows once, from the event loop or at once.
  void start();

  // Whether the arguments ask for the dialogs (the host then needs a graphical application).
  static bool wantsGui(const QStringList& arguments);

 Q_SIGNALS:
  void finished(int exitStatus);

 private:
  void resolveAndRun(const IntentRequest& request);
  bool askFor(Intent& intent);
  void answer(const IntentRequest& request, const IntentResponse& response);
  void finish(IntentsExitStatus status);

  QStringList m_arguments;
  QString m_workingDirectory;
  Sink m_out;
  Sink m_err;
  IntentEngine m_engine;
  std::function<QByteArray()> m_readInput;
  ValuePrompt* m_prompt = nullptr;
};

}  // namespace intents
