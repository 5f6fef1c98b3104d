// Exporting the images and the text of documents into a folder the user chose. Neither ever
// replaces a file there: a name that is taken gets " 2", " 3" ... added.
#pragma once

#include "model/saving/ExportInputs.h"

#include <platform/Result.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace model {

class OriginalPDFFile;

struct ExportItem {
  QString inputPath;  // the document to read
  QString password;   // "" for none
  QString title;      // the original's name without extension
};

// The documents of files whose working copies are complete, under names of their own (see
// ExportInputs), in the given order; files without a finished working copy are left out.
// Main thread.
QList<ExportItem> exportItems(const QList<OriginalPDFFile*>& files,
                              const std::shared_ptr<ExportInputs>& inputs);

// Writes the text of each document into folder as title + ".txt" (UTF-8), one document after the
// other on the shared file queue. A document that cannot be opened or has no text is skipped; a
// file that cannot be written is logged ("ERROR: #zui3jf89 - ") and the next follows. finished
// runs on the main thread with the files written (not when context went away first).
void exportText(const QList<ExportItem>& items, const QString& folder, std::shared_ptr<ExportInputs> inputs,
                std::function<void(const QStringList& written)> finished, const QObject* context);

// Queues one extraction per document on the image extractor's queue (one at a time, the
// process's working directory changed back after each); the library names the image files after
// the document. finished runs on the main thread after the last extraction (optional).
void exportImages(const QList<ExportItem>& items, const QString& folder, std::shared_ptr<ExportInputs> inputs,
                  std::function<void()> finished = {});

// Writes text as a new file at the first free name for path; never replaces a file. The path
// written, or the failure (a partly written file is removed).
platform::Result<QString> writeNewTextFile(const QString& path, const QString& text);

}  // namespace model
