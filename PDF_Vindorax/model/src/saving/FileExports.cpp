/*
 * Exports the text or the images of documents in the background. exportItems() first turns the
 * files into items whose input paths lie in the folder of an ExportInputs object; the export
 * functions then share ownership of that object, so the paths last until the work is done. Text is
 * written by one task on the shared file queue, while images are queued document by document with
 * the extractor.
 */
#include "model/saving/FileExports.h"

#include "model/documents/OriginalPDFFile.h"
#include "model/documents/PDFFile.h"
#include "model/saving/SaveLocations.h"

#include <engine/DocumentText.h>
#include <engine/PDFImageExtractor.h>

#include <platform/Log.h>
#include <platform/MainQueue.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThreadPool>

namespace model {

namespace {

// Another program may take a free name between the look and the creation; it is looked for again.
constexpr int kNameAttempts = 20;

}  // namespace

QList<ExportItem> exportItems(const QList<OriginalPDFFile*>& files,
                              const std::shared_ptr<ExportInputs>& inputs) {
  QList<ExportItem> items;
  for (OriginalPDFFile* file : files) {
    // A file whose working copy is not complete yet is left out, and so is one that add() cannot
    // name; the result may be shorter than the input.
    if (!file->hasFinishedCopyingFileToTempURLInBackground()) continue;
    const QString input = inputs->add(file->tmpFilePath(), file->title());
    if (!input.isEmpty()) items.append({input, file->openPassword(), file->title()});
  }
  return items;
}

// Creates a file that did not exist before and returns the name it got, which can differ from
// `path`. A file that could not be written completely is removed.
platform::Result<QString> writeNewTextFile(const QString& path, const QString& text) {
  const QByteArray data = text.toUtf8();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const QString name = freeFileName(path);
    if (name.isEmpty()) break;
    QFile file(name);
    // NewOnly makes the creation fail if the name was taken in the meantime. Only then is another
    // name tried; other errors, such as a missing permission, end the attempt at once.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      if (QFileInfo::exists(name)) continue;
      return platform::Result<QString>::failure(file.errorString() + QStringLiteral(" - ") + name);
    }
    const bool written = file.write(data) == data.size() && file.flush();
    file.close();
    if (written && file.error() == QFileDevice::NoError) return platform::Result<QString>::success(name);
    const QString error = file.errorString();
    QFile::remove(name);
    return platform::Result<QString>::failure(error + QStringLiteral(" - ") + name);
  }
  return platform::Result<QString>::failure(QStringLiteral("No free name for ") + path);
}

void exportText(const QList<ExportItem>& items, const QString& folder, std::shared_ptr<ExportInputs> inputs,
                std::function<void(const QStringList&)> finished, const QObject* context) {
  // The guard is tested on the main thread just before the callback. If the context is gone by
  // then, or was null from the start, `finished` is not called.
  QPointer<const QObject> guard(context);
  PDFFile::sharedFileOperationQueue()->start(
      [items, folder, inputs = std::move(inputs), finished = std::move(finished), guard]() mutable {
        QStringList written;
        for (const ExportItem& item : items) {
          const platform::Result<QString> text = engine::documentText(item.inputPath, item.password);
          // Documents that cannot be read or contain no text produce no file and no log entry.
          if (!text || text.value.isEmpty()) continue;
          const platform::Result<QString> file =
              writeNewTextFile(QDir(folder).filePath(item.title + QStringLiteral(".txt")), text.value);
          if (file)
            written << file.value;
          else
            platform::log(QStringLiteral("ERROR: #zui3jf89 - ") + file.error);
        }
        // Gives up the inputs before the result is reported, as the links are no longer needed.
        inputs.reset();
        if (!finished) return;
        platform::MainQueue::async([finished = std::move(finished), written, guard] {
          if (guard) finished(written);
        });
      });
}

void exportImages(const QList<ExportItem>& items, const QString& folder, std::shared_ptr<ExportInputs> inputs,
                  std::function<void()> finished) {
  auto remaining = std::make_shared<qsizetype>(items.size());
  if (items.isEmpty()) {
    // Queued and not called directly, so that the callback does not run before this function
    // returns.
    if (finished) platform::MainQueue::async(finished);
    return;
  }
  for (const ExportItem& item : items) {
    engine::PDFImageExtractor::shared().queueExtraction(
        item.inputPath, item.password, folder,
        [inputs, remaining, finished](const std::optional<engine::EngineError>&) mutable {
          // Counts a document whether or not it failed. With three items the count goes 2, 1, 0,
          // and only the last callback goes on to report the end.
          if (--*remaining > 0) return;
          inputs.reset();
          if (finished) finished();
        });
  }
}

}  // namespace model
