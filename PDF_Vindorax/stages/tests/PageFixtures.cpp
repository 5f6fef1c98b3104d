/*
 * Builds a PDF of numbered, padded pages in memory, optionally encrypts it, and saves it after
 * creating its folder; a standard exception while saving becomes false.
 */
#include "PageFixtures.h"

#include <PdfBuilder.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <string>

namespace stagetest {

bool writePagesPdf(const QString& path, int pages, const QString& userPassword) {
  testsupport::PdfBuilder builder;
  for (int page = 0; page < pages; ++page) {
    // Page numbers start at 1. The loop below repeats one stroke until the page holds at least
    // 20000 bytes, which gives compression something to remove.
    std::string content = "BT /F1 24 Tf 72 720 Td (Page " + std::to_string(page + 1) + ") Tj ET\n";
    while (content.size() < 20000) content += "0 0 m 100 100 l S\n";
    builder.addPage(content, "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
  }
  testsupport::WriteOptions options = testsupport::PdfBuilder::asBuilt();
  if (!userPassword.isEmpty()) {
    options.userPassword = userPassword.toStdString();
    options.ownerPassword = "owner";
  }
  QDir().mkpath(QFileInfo(path).absolutePath());
  try {
    builder.save(QFile::encodeName(path).toStdString(), options);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace stagetest
