// Image extraction, one input after another on the calling thread.
#include "intents/RunImageExtractionIntentHandler.h"

#include "intents/RequestFolder.h"

#include <platform/Log.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <dirent.h>

namespace intents {

namespace {

// Every entry of the folder, hidden ones included, by name; false with the reason when the folder
// cannot be read (QDir cannot tell a failed listing from an empty one).
bool listFolder(const QString& folder, QStringList* names, QString* error) {
  // The path is encoded to the file system's bytes here, and the entry names are decoded with the
  // matching call below.
  DIR* dir = ::opendir(QFile::encodeName(folder).constData());
  if (!dir) {
    *error = QStringLiteral("The folder %1 could not be read: %2")
                 .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const QString name = QFile::decodeName(entry->d_name);
    // The folder's links to itself and its parent are not results.
    if (name != QLatin1String(".") && name != QLatin1String("..")) names->append(name);
  }
  ::closedir(dir);
  // readdir promises no order, so sorting makes the list of results repeatable.
  names->sort();
  return true;
}

}  // namespace

RunImageExtractionIntentHandler::RunImageExtractionIntentHandler(IntentEngine engine)
    : m_engine(engine.completed()) {}

void RunImageExtractionIntentHandler::resolveFilesForRunImageExtraction(
    const RunImageExtractionIntent& intent, ResolutionCompletion completion) {
  resolvePDFFiles(intent, completion);
}

// Extracts each input into its own folder and lists that folder to learn what was produced. A
// failing input is recorded and the loop goes on. The completion is called once, before this
// method returns, so the caller's thread is busy for the whole extraction.
void RunImageExtractionIntentHandler::handleRunImageExtraction(const RunImageExtractionIntent& intent,
                                                               Completion completion) {
  if (!intent.files) return completion(RunImageExtractionIntentResponse(IntentResponseCode::failure));

  // One object serves all inputs, so their folders share one request folder.
  RequestFolder request(m_engine.resultsFolder);
  QList<IntentFile> results;
  QList<FailedFile> failed;
  for (const IntentFile& file : *intent.files) {
    // The failure is recorded with an empty path, which IntentsCommand::answer prints as "A file
    // without a path".
    if (!file.fileURL()) {
      platform::log(QStringLiteral("ERROR: #jvztdt56 - nil"));
      failed.append({QString(), QStringLiteral("The file has no path.")});
      continue;
    }
    // Absolute paths only: nothing may depend on the working directory the library borrows.
    const QString input = QFileInfo(file.path()).absoluteFilePath();
    QString error;
    // A folder of its own keeps equally named images of two inputs apart and makes the later
    // listing hold this input's images only.
    const QString folder = request.makeInputFolder(&error);
    if (folder.isEmpty()) {
      platform::log(QStringLiteral("ERROR: #e4kgmoDK - ") + error);
      failed.append({input, error});
      continue;
    }
    // A returned string is the error and nullopt means success. After an error the folder is not
    // listed, so images written before the failure are not reported.
    if (const std::optional<QString> openError = m_engine.extractImages(input, folder)) {
      failed.append({input, *openError});
      continue;
    }
    QStringList names;
    if (!listFolder(folder, &names, &error)) {
      platform::log(QStringLiteral("ERROR: #OIWEfmnj3 ") + error);
      failed.append({input, error});
      continue;
    }
    // Results follow the order of the inputs, and by name within each. An input without images
    // adds nothing here and is not a failure by itself.
    for (const QString& name : names)
      results.append(IntentFile::fileWithFileURL(QUrl::fromLocalFile(QDir(folder).filePath(name))));
  }

  // One failed input makes the whole response a failure, but what the others gave is kept. If the
  // first of two inputs yields two images and the second cannot be opened, the response has code
  // failure, two files and one failed file.
  if (!failed.isEmpty() || results.isEmpty()) {
    RunImageExtractionIntentResponse response(IntentResponseCode::failure);
    response.setFailedFiles(failed);
    // Left unset when there are no images, so toJson omits the "files" key instead of printing an
    // empty array.
    if (!results.isEmpty()) response.setFiles(results);
    // A message is needed only when no input failed, as the failed files otherwise carry the
    // reasons themselves.
    if (failed.isEmpty())
      response.setMessage(intent.files->isEmpty() ? QStringLiteral("No file was given.")
                                                  : QStringLiteral("None of the files holds an image."));
    return completion(response);
  }
  completion(RunImageExtractionIntentResponse::success(results));
}

// The general entry point: it narrows the intent to the extraction type and passes it on. Another
// type gets one unsupported result, so the completion is still called.
void RunImageExtractionIntentHandler::resolveFiles(const Intent& intent, ResolutionCompletion completion) {
  const auto* extraction = dynamic_cast<const RunImageExtractionIntent*>(&intent);
  if (!extraction) return completion({FileResolutionResult::unsupported()});
  resolveFilesForRunImageExtraction(*extraction, std::move(completion));
}

// A wrong intent type is answered with a failure and a message rather than silence, since the
// caller waits for the completion.
void RunImageExtractionIntentHandler::handle(const Intent& intent, ResponseCompletion completion) {
  const auto* extraction = dynamic_cast<const RunImageExtractionIntent*>(&intent);
  if (!extraction) {
    RunImageExtractionIntentResponse response(IntentResponseCode::failure);
    response.setMessage(QStringLiteral("This handler extracts images only."));
    return completion(response);
  }
  // The wrapper only adapts the specific response type to the general one that the caller's
  // completion takes.
  handleRunImageExtraction(*extraction,
                           [completion](const RunImageExtractionIntentResponse& r) { completion(r); });
}

}  // namespace intents
