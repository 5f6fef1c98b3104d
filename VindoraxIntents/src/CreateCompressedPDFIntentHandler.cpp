// Compression of the request's files on the engine's queue; one answer per request.
#include "intents/CreateCompressedPDFIntentHandler.h"

#include "intents/RequestFolder.h"

#include <platform/Log.h>
#include <platform/StatisticsFile.h>

#include <QFileInfo>
#include <QUrl>

#include <atomic>

namespace intents {

namespace {

// Compresses the files of a request in one asynchronous engine run and answers when that run
// reports its summary. Each usable input is first paired with a destination in its own new folder,
// while inputs without a URL or a folder are set aside as failures. The callbacks share a Request
// object, which holds the completion, those early failures and the flag that lets one report
// answer. If no input is left to run, the answer is given at once without starting the engine.
// Sizes reported during the run go to the statistics file and have no effect on the response.
const QString kCustomProducer = QStringLiteral("PDF Vindorax 4 Shortcuts Action");

// What one request shares with the engine's callbacks until it is answered.
struct Request {
  CreateCompressedPDFIntentHandler::Completion completion;
  // Filled while the inputs are prepared and not changed after the run starts, so the engine's
  // callbacks can read it without a lock.
  QList<FailedFile> failedBeforeStart;
  // Reports of one request can arrive on several threads; only the first may answer.
  std::atomic<bool> answered{false};
};

CreateCompressedPDFIntentResponse failureResponse(QList<FailedFile> failed = {},
                                                  const QString& message = {}) {
  CreateCompressedPDFIntentResponse response(IntentResponseCode::failure);
  response.setFailedFiles(std::move(failed));
  response.setMessage(message);
  return response;
}

// compressionDidFinish(outputPaths:error:) for the whole run: the results made, and every input
// that failed. A failure no longer hides the results of the other inputs.
void compressionDidFinish(const std::shared_ptr<Request>& request, const engine::ProfileRunSummary& summary) {
  // exchange sets the flag and returns its old value in one step: the first report sees false and
  // goes on, a second one sees true and leaves without calling the completion again.
  if (request->answered.exchange(true)) return;
  QList<IntentFile> results;
  for (const QString& path : summary.writtenPaths())
    results.append(IntentFile::fileWithFileURL(QUrl::fromLocalFile(path)));
  // Starting from the early failures puts them ahead of the engine's own, and makes the answer a
  // failure even when the run itself went well.
  QList<FailedFile> failed = request->failedBeforeStart;
  for (const engine::InputOutcome& outcome : summary.failures()) {
    platform::log(QStringLiteral("ERROR: #riu3rF ") + outcome.error->description + QStringLiteral(" - ") +
                  outcome.inputPath);
    failed.append({outcome.inputPath, outcome.error->description});
  }
  // Success depends on the failed list alone. With one input set aside before the start and two
  // compressed, the response has code 5 with two files and one failed file.
  if (failed.isEmpty()) return request->completion(CreateCompressedPDFIntentResponse::success(results));
  CreateCompressedPDFIntentResponse response = failureResponse(failed);
  if (!results.isEmpty()) response.setFiles(results);
  request->completion(response);
}

}  // namespace

CreateCompressedPDFIntentHandler::CreateCompressedPDFIntentHandler(IntentEngine engine)
    : m_engine(engine.completed()) {}

// The engine takes the quality as a fraction, so 75 is passed as 0.75; the resolution stays the
// whole number of the intent.
engine::ProfileDictionary CreateCompressedPDFIntentHandler::profileFor(qint64 quality, qint64 resolution) {
  return {{QStringLiteral("imageQuality"), static_cast<double>(quality) / 100.0},
          {QStringLiteral("imageResolution"), resolution},
          {QStringLiteral("customProducer"), kCustomProducer}};
}

void CreateCompressedPDFIntentHandler::resolveFilesForCreateCompressedPDF(
    const CreateCompressedPDFIntent& intent, ResolutionCompletion completion) {
  resolveImageSettingsAndFiles(intent, completion);
}

void CreateCompressedPDFIntentHandler::handleCreateCompressedPDF(const CreateCompressedPDFIntent& intent,
                                                                 Completion completion) {
  // The three optionals are read without further checks below, so a request that skipped
  // resolution has to stop here.
  if (!intent.files || !intent.imageQuality || !intent.imageResolution) return completion(failureResponse());

  // The run can outlive this call, so its state is shared with the callback instead of living on
  // the stack.
  auto request = std::make_shared<Request>();
  request->completion = std::move(completion);
  RequestFolder folder(m_engine.resultsFolder);
  engine::ProfileRun::Files files;
  for (const IntentFile& file : *intent.files) {
    if (!file.fileURL()) {
      platform::log(QStringLiteral("ERROR: #4oiufn - nil"));
      request->failedBeforeStart.append({QString(), QStringLiteral("The file has no path.")});
      continue;
    }
    // Each result in a folder of its own: two inputs named alike never share a destination.
    QString error;
    const QString resultFolder = folder.makeInputFolder(&error);
    if (resultFolder.isEmpty()) {
      platform::log(QStringLiteral("ERROR: #4oiufn - ") + error);
      request->failedBeforeStart.append({file.path(), error});
      continue;
    }
    // Both lists grow together, which keeps each input and its output at the same index. An input
    // that failed above is in neither.
    files.inputPaths.append(file.path());
    files.outputPaths.append(resultFolder + QLatin1Char('/') + QFileInfo(file.path()).fileName());
  }
  // Reached when the list was empty or each file failed above. The message is set just for the
  // empty list, because otherwise the failed files already tell why.
  if (files.inputPaths.isEmpty()) {
    request->answered = true;
    return request->completion(failureResponse(
        request->failedBeforeStart,
        request->failedBeforeStart.isEmpty() ? QStringLiteral("No file was given.") : QString()));
  }

  const engine::ProfileRun::Options options{
      .profile = profileFor(*intent.imageQuality, *intent.imageResolution),
      .existing = engine::ExistingDestination::Replace,
      .replaced = engine::ReplacedFile::Removed,
      .execution = engine::Execution::Asynchronous,
      .verbosity = engine::Verbosity::Verbose};
  // shared_from_this needs a handler that is owned by a shared_ptr, as handlerForIntent makes it;
  // on any other it throws std::bad_weak_ptr. The copies held by the callbacks keep the handler
  // alive after the caller has let go of it.
  std::shared_ptr<CreateCompressedPDFIntentHandler> self = shared_from_this();
  // The first callback leaves its first argument unused and records the two sizes; the second
  // turns the summary into the answer.
  engine::ProfileRun::start(
      files, options,
      [self](double, double inputSize, double compressedSize) {
        self->recordCompressionStatistics(inputSize, compressedSize);
      },
      [self, request](const engine::ProfileRunSummary& summary) { compressionDidFinish(request, summary); },
      m_engine.batchCompress);
}

// The statistics file object is made anew for each report, so the handler holds no statistics
// state between callbacks. A failure to add is logged and goes no further, and one without an
// error text is not logged.
void CreateCompressedPDFIntentHandler::recordCompressionStatistics(double originalSize,
                                                                   double compressedSize) {
  platform::StatisticsFile statistics(platform::StatisticsFile::Store::GroupSuite, platform::log);
  const platform::Result<> added = statistics.add(platform::StatisticsFile::byteCount(originalSize),
                                                  platform::StatisticsFile::byteCount(compressedSize));
  if (!added && !added.error.isEmpty()) platform::log(QStringLiteral("ERROR: #riu3rS ") + added.error);
}

void CreateCompressedPDFIntentHandler::resolveFiles(const Intent& intent, ResolutionCompletion completion) {
  const auto* compress = dynamic_cast<const CreateCompressedPDFIntent*>(&intent);
  if (!compress) return completion({FileResolutionResult::unsupported()});
  resolveFilesForCreateCompressedPDF(*compress, std::move(completion));
}

void CreateCompressedPDFIntentHandler::handle(const Intent& intent, ResponseCompletion completion) {
  const auto* compress = dynamic_cast<const CreateCompressedPDFIntent*>(&intent);
  if (!compress)
    return completion(failureResponse({}, QStringLiteral("This handler compresses PDF files only.")));
  // The lambda adapts the typed response to the base class reference that ResponseCompletion
  // takes, and its copy of the completion lasts as long as the asynchronous run needs it.
  handleCreateCompressedPDF(*compress,
                            [completion](const CreateCompressedPDFIntentResponse& r) { completion(r); });
}

}  // namespace intents
