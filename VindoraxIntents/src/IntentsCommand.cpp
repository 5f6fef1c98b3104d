// The intents host's run: parse, resolve, handle off the main thread, answer.
#include "intents/IntentsCommand.h"

#include "intents/CreateCompressedPDFIntent.h"
#include "intents/IntentHandler.h"
#include "intents/ParameterResolution.h"

#include <platform/FileOperations.h>
#include <platform/MainQueue.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace intents {

namespace {

// How often a missing value may be asked for before the host gives up (one per parameter).
constexpr int kMaximumPrompts = 3;

// Used when the run may not prompt, so each setting's text tells the caller which option or JSON
// key to supply.
QString missingValueMessage(IntentParameter parameter) {
  switch (parameter) {
    case IntentParameter::imageQuality:
      return QStringLiteral(
          "The image quality is missing: give --quality 1 to 100 (\"imageQuality\" in JSON).");
    case IntentParameter::imageResolution:
      return QStringLiteral(
          "The image resolution is missing: give --resolution 1 to 1000 (\"imageResolution\" in JSON).");
    case IntentParameter::files:
      return QStringLiteral("No files were given.");
  }
  return {};
}

// Why the resolution refused the request: a setting out of range, or files that are not PDFs.
QString unsupportedMessage(const Intent& intent, const QList<FileResolutionResult>& results) {
  // Settings come before files, in the order resolveImageSettingsAndFiles checks them, so the
  // message names the cause that stopped the resolution. An intent without image settings goes
  // straight to the files.
  if (const auto* settings = dynamic_cast<const ImageSettingsIntent*>(&intent)) {
    const qint64 quality = settings->imageQuality.value_or(0);
    if (quality < minimumImageQuality || quality > maximumImageQuality)
      return QStringLiteral("The image quality must be from 1 to 100, not %1.").arg(quality);
    const qint64 resolution = settings->imageResolution.value_or(0);
    if (resolution < minimumImageResolution || resolution > maximumImageResolution)
      return QStringLiteral("The image resolution must be from 1 to 1000 dpi, not %1.").arg(resolution);
  }
  QStringList refused;
  const QList<IntentFile> files = intent.files.value_or(QList<IntentFile>());
  // resolveFiles gives one result per file in the same order, so the index pairs them. The second
  // bound covers lists of different length, such as a lone result that stands for the whole
  // request.
  for (qsizetype i = 0; i < results.size() && i < files.size(); ++i) {
    if (results.at(i).kind() != FileResolutionResult::Kind::Unsupported) continue;
    const IntentFile& file = files.at(i);
    refused.append(file.fileURL() ? file.path() : file.filename() + QStringLiteral(" (no path)"));
  }
  return QStringLiteral("Only PDF files (named *.pdf) can be used, not: ") +
         refused.join(QStringLiteral(", "));
}

// The first name in folder that no file has: the name itself, then "<base> 2.<ext>" and so on.
QString freeNameIn(const QString& folder, const QString& name, int attempt) {
  if (attempt == 1) return QDir(folder).filePath(name);
  const QFileInfo info(name);
  const QString suffix = info.suffix();
  // "Report.pdf" at attempt 2 has the suffix "pdf", so the base is the first 10 - 3 - 1 = 6
  // characters and the name becomes "Report 2.pdf". Only the last suffix is split off: "a.tar.gz"
  // becomes "a.tar 2.gz".
  const QString base = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
  return QDir(folder).filePath(base + QStringLiteral(" %1").arg(attempt) +
                               (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
}

// Copies source into folder under name, never over an existing file; the copy's path, or empty.
QString copyWithoutOverwriting(const QString& source, const QString& folder, const QString& name,
                               QString* error) {
  // The bound ends the search after 9999 names, so a crowded folder gives an error instead of an
  // endless loop.
  for (int attempt = 1; attempt < 10000; ++attempt) {
    const QString destination = freeNameIn(folder, name, attempt);
    const QFileInfo existing(destination);
    // exists() follows links and reports false for one whose target is gone, so isSymLink() is
    // needed to count a dangling link as a taken name.
    if (existing.exists() || existing.isSymLink()) continue;
    const platform::Result<> copied = platform::copyKeepingDates(source, destination);
    if (copied) return destination;
    // Someone made the file meanwhile: try the next name; anything else is the error.
    if (QFileInfo::exists(destination)) continue;
    *error = copied.error;
    return {};
  }
  *error = QStringLiteral("No free file name was found in %1.").arg(folder);
  return {};
}

}  // namespace

// An empty working directory falls back to that of the process. The stored one is handed to the
// request parser and to intentFileAtPath for files chosen in the prompt.
IntentsCommand::IntentsCommand(QStringList arguments, QString workingDirectory, Sink out, Sink err,
                               QObject* parent)
    : QObject(parent),
      m_arguments(std::move(arguments)),
      m_workingDirectory(workingDirectory.isEmpty() ? QDir::currentPath() : std::move(workingDirectory)),
      m_out(std::move(out)),
      m_err(std::move(err)) {}

// Looks only at the raw arguments, without parsing them. What follows the first "--" is not an
// option, so for "a.pdf -- --gui" the separator is at 1, only "a.pdf" is searched and the answer
// is false.
bool IntentsCommand::wantsGui(const QStringList& arguments) {
  const qsizetype separator = arguments.indexOf(QStringLiteral("--"));
  return arguments.mid(0, separator < 0 ? arguments.size() : separator).contains(QStringLiteral("--gui"));
}

// Parses the request, settles errors and help at once, and passes the rest to resolveAndRun. The
// early exits emit finished() before this method returns, so a receiver must be connected before
// the call.
void IntentsCommand::start() {
  const IntentRequestParse parse = parseIntentRequest(m_arguments, m_workingDirectory, m_readInput);
  if (!parse.error.isEmpty()) {
    m_err(parse.error + QStringLiteral(" (see pdf-vindorax-intents --help)"));
    return finish(IntentsExitStatus::ArgumentError);
  }
  if (parse.request.help) {
    m_out(intentsHelpText());
    return finish(IntentsExitStatus::Success);
  }
  // Checked here because askFor uses m_prompt without testing it; a prompt must therefore be set
  // before start() when --gui is given.
  if (parse.request.gui && !m_prompt) {
    m_err(QStringLiteral("--gui needs a graphical session."));
    return finish(IntentsExitStatus::ArgumentError);
  }
  resolveAndRun(parse.request);
}

// Resolves the parameters on the calling thread, prompting where allowed, and only then hands the
// intent to a pool thread. It returns while the action may still be running; the result arrives
// later in answer().
void IntentsCommand::resolveAndRun(const IntentRequest& request) {
  Intent& intent = *request.intent;
  const std::shared_ptr<IntentHandling> handler = IntentHandler(m_engine).handlerForIntent(intent);
  if (!handler) {
    m_err(QStringLiteral("Unhandled intent type: ") + intent.description());
    return finish(IntentsExitStatus::Failure);
  }
  // A prompt fills one parameter, so each round resolves again from the start. With quality,
  // resolution and files all missing, rounds 0, 1 and 2 ask and round 3 finds the request
  // complete; a value still missing in round 3 ends the run.
  for (int prompts = 0;; ++prompts) {
    QList<FileResolutionResult> results;
    // The callback writes to a local list that is read on the next line, so the handler has to
    // answer before resolveFiles returns.
    handler->resolveFiles(intent, [&results](const QList<FileResolutionResult>& r) { results = r; });
    const bool single = results.size() == 1;
    // A missing value is reported as one lone result, not one per file. The size test also keeps
    // first() from being called on an empty list.
    if (single && results.first().kind() == FileResolutionResult::Kind::NeedsValue) {
      // firstMissingParameter looks in the same order as the resolution, so the message names the
      // value that the resolution stopped at.
      const IntentParameter missing = firstMissingParameter(intent).value_or(IntentParameter::files);
      if (!request.gui) {
        m_err(missingValueMessage(missing));
        return finish(IntentsExitStatus::ArgumentError);
      }
      if (prompts == kMaximumPrompts || !askFor(intent)) {
        m_err(QStringLiteral("Cancelled."));
        return finish(IntentsExitStatus::ArgumentError);
      }
      continue;
    }
    // One refused file refuses the whole request. An empty list has nothing to refuse, so it goes
    // on to the handler, which has to answer for it.
    const bool refused = std::any_of(results.cbegin(), results.cend(), [](const FileResolutionResult& r) {
      return r.kind() != FileResolutionResult::Kind::Success;
    });
    if (refused) {
      m_err(unsupportedMessage(intent, results));
      return finish(IntentsExitStatus::ArgumentError);
    }
    break;
  }

  // The action may block (extraction and bitmap run inline) or answer from the engine's threads;
  // either way the main thread stays free and the answer comes back to it.
  QPointer<IntentsCommand> self(this);
  // This is the same object as intent above, including the values filled in by prompts.
  const std::shared_ptr<Intent> intentRef = request.intent;
  // The lambda holds shared pointers to the handler and the intent because this method's locals
  // are gone while the work runs. The command itself is held only through the QPointer, so a long
  // action does not extend its life.
  QThreadPool::globalInstance()->start([self, handler, intentRef, request] {
    handler->handle(*intentRef, [self, request](const IntentResponse& response) {
      // The pointer is tested inside the main queue's block, not on the worker, so the test and
      // the call to answer() run together on the main thread. If the command is gone by then, the
      // answer is dropped.
      platform::MainQueue::async([self, request, response] {
        if (self) self->answer(request, response);
      });
    });
  });
}

// Asks for the first missing parameter only and writes it into the intent, where the next
// resolution round finds it. False means that nothing was missing or no value was obtained, and
// the caller ends the run.
bool IntentsCommand::askFor(Intent& intent) {
  const std::optional<IntentParameter> missing = firstMissingParameter(intent);
  if (!missing) return false;
  // Only the suggested values depend on this: 80 and 300 dpi for the bitmap intent, 75 and 144 dpi
  // for the others. The accepted ranges are the same.
  const bool bitmap = intent.name() == QLatin1String("CreateBitmapPDF");
  auto* settings = dynamic_cast<ImageSettingsIntent*>(&intent);
  switch (*missing) {
    case IntentParameter::imageQuality: {
      const std::optional<qint64> value =
          m_prompt->askNumber(QStringLiteral("PDF Vindorax"), QStringLiteral("Image quality (1 to 100):"),
                              minimumImageQuality, maximumImageQuality, bitmap ? 80 : 75);
      if (!value || !settings) return false;
      settings->imageQuality = *value;
      return true;
    }
    case IntentParameter::imageResolution: {
      const std::optional<qint64> value = m_prompt->askNumber(
          QStringLiteral("PDF Vindorax"), QStringLiteral("Image resolution in dpi (1 to 1000):"),
          minimumImageResolution, maximumImageResolution, bitmap ? 300 : 144);
      if (!value || !settings) return false;
      settings->imageResolution = *value;
      return true;
    }
    case IntentParameter::files: {
      const std::optional<QStringList> paths = m_prompt->askFiles(QStringLiteral("Choose PDF Files"));
      // An empty choice counts as a cancel. Stored as an empty list it would pass as a present
      // value and the action would run on no files.
      if (!paths || paths->isEmpty()) return false;
      QList<IntentFile> files;
      for (const QString& path : *paths) files.append(intentFileAtPath(path, m_workingDirectory));
      intent.files = files;
      return true;
    }
  }
  return false;
}

// Merges the intent's name with the response, makes the requested copies, prints and finishes.
// Copying comes before printing because the JSON lists where each copy went.
void IntentsCommand::answer(const IntentRequest& request, const IntentResponse& response) {
  QJsonObject json{{QStringLiteral("intent"), request.intent->name()}};
  const QJsonObject body = response.toJson();
  for (auto it = body.begin(); it != body.end(); ++it) json.insert(it.key(), it.value());

  bool copyFailed = false;
  if (!request.copyToFolder.isEmpty() && response.files() && !response.files()->isEmpty()) {
    // This array is a separate value, so changes to it reach the output only through the insert
    // after the loop.
    QJsonArray files = json.value(QStringLiteral("files")).toArray();
    // mkpath also succeeds when the folder already exists. If it fails, the results are still
    // printed with their own paths, but without "copy" keys.
    if (!QDir().mkpath(request.copyToFolder)) {
      m_err(QStringLiteral("The folder %1 could not be made; nothing was copied.").arg(request.copyToFolder));
      copyFailed = true;
    } else {
      for (qsizetype i = 0; i < response.files()->size(); ++i) {
        const IntentFile& file = response.files()->at(i);
        // The file's own name is preferred, since it may differ from the last part of its path;
        // the path serves when no name is set.
        const QString name = file.filename().isEmpty() ? QFileInfo(file.path()).fileName() : file.filename();
        QString error;
        const QString copy = copyWithoutOverwriting(file.path(), request.copyToFolder, name, &error);
        QJsonObject entry = files.at(i).toObject();
        if (copy.isEmpty()) {
          m_err(QStringLiteral("%1 could not be copied: %2").arg(file.path(), error));
          // The loop goes on after a failed copy, so one bad file does not keep the others from
          // being copied.
          copyFailed = true;
        } else {
          entry.insert(QStringLiteral("copy"), copy);
        }
        files.replace(i, entry);
      }
    }
    json.insert(QStringLiteral("files"), files);
  }

  // Only the JSON goes to m_out, while failures and the message go to m_err, so the output can be
  // parsed as it is.
  m_out(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented)).trimmed());
  for (const FailedFile& failed : response.failedFiles())
    m_err((failed.path.isEmpty() ? QStringLiteral("A file without a path") : failed.path) +
          QStringLiteral(": ") + failed.error);
  if (!response.message().isEmpty()) m_err(response.message());
  // A failed copy turns even a successful response into a failing exit status, although the
  // printed code still says success.
  finish(response.code() == IntentResponseCode::success && !copyFailed ? IntentsExitStatus::Success
                                                                       : IntentsExitStatus::Failure);
}

// Emits the status as a number and does not end the process; that is left to whoever receives the
// signal.
void IntentsCommand::finish(IntentsExitStatus status) {
  Q_EMIT finished(static_cast<int>(status));
}

}  // namespace intents
