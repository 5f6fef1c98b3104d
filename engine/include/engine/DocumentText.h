// The text of a document, page after page, read with poppler-cpp.
#pragma once

#include <platform/Result.h>

#include <QString>

namespace engine {

// The text of every page of the PDF at path (opened with password, "" for none), in reading
// order, pages separated by a line break. Empty for a document without text. Fails when the
// document cannot be opened or stays locked. Blocks: call it on a worker; each call opens a
// document of its own.
platform::Result<QString> documentText(const QString& path, const QString& password);

}  // namespace engine
