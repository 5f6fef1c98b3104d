// Bitmap conversion and compression in place, one input after another on the calling thread.
#include "intents/CreateBitmapPDFIntentHandler.h"

#include "intents/RequestFolder.h"

#include <engine/ProfileRun.h>
#include <platform/Log.h>

#include <QFileInfo>
#include <QUrl>

namespace intents {

namespace {

// Turns each input into a bitmap document and then compresses that document where it lies, so one
// file in one private folder passes through both steps. Work runs input by input on the calling
// thread, and the completion is called before the handler returns. An input that fails at some
// step is noted with its reason and the loop goes on with the next one. The answer is a success
// when nothing failed and at least one result exists; otherwise it is a failure that still carries
// the results made. The untyped entry points check the intent's class and pass on to the typed
// ones.
CreateBitmapPDFIntentResponse failureResponse(QList<FailedFile> failed, const QString& message = {}) {
  CreateBitmapPDFIntentResponse response(IntentResponseCode::failure);
  response.setFailedFiles(std::move(failed));
  response.setMessage(message);
  return response;
}

}  // namespace

// completed() fills in the engine parts the caller left empty, so the calls below can use
// convertToBitmap, batchCompress and resultsFolder without checking them.
CreateBitmapPDFIntentHandler::CreateBitmapPDFIntentHandler(IntentEngine engine)
    : m_engine(engine.completed()) {}

// The quality goes from percent to a fraction, so 60 becomes 0.6; the division is by 100.0 because
// an integer division would give 0 for everything below 100. The resolution is passed on
// unchanged.
engine::ProfileDictionary CreateBitmapPDFIntentHandler::profileFor(qint64 quality, qint64 resolution) {
  return {{QStringLiteral("imageQuality"), static_cast<double>(quality) / 100.0},
          {QStringLiteral("imageResolution"), resolution},
          {QStringLiteral("customProducer"), QStringLiteral("PDF Vindorax 4")}};
}

void CreateBitmapPDFIntentHandler::resolveFilesForCreateBitmapPDF(const CreateBitmapPDFIntent& intent,
                                                                  ResolutionCompletion completion) {
  resolveImageSettingsAndFiles(intent, completion);
}

void CreateBitmapPDFIntentHandler::handleCreateBitmapPDF(const CreateBitmapPDFIntent& intent,
                                                         Completion completion) {
  // Resolution is a separate call that may not have come first, and reading an empty optional
  // below would be undefined. An empty file list passes this check and ends as "No file was
  // given."
  if (!intent.files || !intent.imageQuality || !intent.imageResolution)
    return completion(failureResponse({}));
  const qint64 quality = *intent.imageQuality;
  const qint64 resolution = *intent.imageResolution;

  RequestFolder request(m_engine.resultsFolder);
  QList<IntentFile> results;
  QList<FailedFile> failed;
  for (const IntentFile& file : *intent.files) {
    if (!file.fileURL()) {
      platform::log(QStringLiteral("ERROR: #EsLdsdfdedd - nil"));
      failed.append({QString(), QStringLiteral("The file has no path.")});
      continue;
    }
    // The absolute path is used both for the conversion and in the failure entries, so the caller
    // sees the same path the engine was given.
    const QString input = QFileInfo(file.path()).absoluteFilePath();
    QString error;
    const QString folder = request.makeInputFolder(&error);
    if (folder.isEmpty()) {
      failed.append({input, error});
      continue;
    }
    // The result is written under the input's name in its own folder, so nothing needs renaming
    // and the compressed version replaces it there without going through the Trash.
    const QString output = folder + QLatin1Char('/') + QFileInfo(input).fileName();
    if (const std::optional<QString> convertError = m_engine.convertToBitmap(
            input, static_cast<int>(resolution), static_cast<int>(quality), output)) {
      failed.append({input, *convertError});
      continue;
    }
    // The converter reporting no error is not taken as proof of a result; the compression below
    // needs a real file at this path.
    if (!QFileInfo(output).isFile()) {
      failed.append({input, QStringLiteral("The bitmap document %1 was not written.").arg(output)});
      continue;
    }
    // The run must be synchronous, since the check after it and the answer rely on the compression
    // being over. It gets no output paths: the bitmap document is its input and is replaced in
    // place.
    engine::ProfileRun::start(
        {.inputPaths = {output}},
        {.profile = profileFor(quality, resolution),
         .existing = engine::ExistingDestination::Replace,
         .replaced = engine::ReplacedFile::Removed,
         .execution = engine::Execution::Synchronous,
         .verbosity = engine::Verbosity::Verbose},
        {},
        [](const engine::ProfileRunSummary& summary) {
          // Not smaller, or not compressed at all: the bitmap document itself is the result.
          for (const engine::InputOutcome& outcome : summary.failures())
            platform::log(QStringLiteral("ERROR: #EsLdsdfded2 - ") + outcome.error->description);
        },
        m_engine.batchCompress);
    // The compression may have replaced the file, so its presence is checked again before it is
    // offered as a result.
    if (!QFileInfo(output).isFile()) {
      failed.append(
          {input, QStringLiteral("The bitmap document %1 is missing after its compression.").arg(output)});
      continue;
    }
    // The URL points to the new file, while the name and type are those the caller gave for the
    // input.
    results.append(
        IntentFile::fileWithFileURL(QUrl::fromLocalFile(output), file.filename(), file.typeIdentifier()));
  }

  // One failed input is enough for a failure answer. With three inputs of which one fails, the
  // response has code 5, two files and one failed file.
  if (!failed.isEmpty() || results.isEmpty()) {
    CreateBitmapPDFIntentResponse response =
        failureResponse(failed, failed.isEmpty() ? QStringLiteral("No file was given.") : QString());
    if (!results.isEmpty()) response.setFiles(results);
    return completion(response);
  }
  completion(CreateBitmapPDFIntentResponse::success(results));
}

void CreateBitmapPDFIntentHandler::resolveFiles(const Intent& intent, ResolutionCompletion completion) {
  // The pointer form of dynamic_cast gives null for another intent class instead of throwing,
  // which lets the mismatch become an ordinary answer.
  const auto* bitmap = dynamic_cast<const CreateBitmapPDFIntent*>(&intent);
  if (!bitmap) return completion({FileResolutionResult::unsupported()});
  resolveFilesForCreateBitmapPDF(*bitmap, std::move(completion));
}

void CreateBitmapPDFIntentHandler::handle(const Intent& intent, ResponseCompletion completion) {
  const auto* bitmap = dynamic_cast<const CreateBitmapPDFIntent*>(&intent);
  if (!bitmap)
    return completion(failureResponse({}, QStringLiteral("This handler makes bitmap PDF files only.")));
  handleCreateBitmapPDF(*bitmap, [completion](const CreateBitmapPDFIntentResponse& r) { completion(r); });
}

}  // namespace intents
