// Fixtures of the comparison and bitmap tests: documents of several pages the optimiser makes
// smaller, optionally protected by an open password.
#pragma once

#include <QString>

namespace stagetest {

// pages pages of text and many lines (uncompressed); with userPassword the file needs it to open
// (owner password "owner"). False when it could not be written.
bool writePagesPdf(const QString& path, int pages, const QString& userPassword = QString());

}  // namespace stagetest
