// Documents described by what the code that reads them looks at: pages of text, Info entries,
// a keyword list, annotations, protection and an exact file size. Built with PdfBuilder.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testsupport {

enum class Protection {
  none,
  ownerRestrictsPrinting,  // opens without a password, printing not allowed
  userPassword,            // needs the open password "secret" (owner password "owner")
};

struct DocumentOptions {
  int pages = 1;                            // US Letter pages, each with one line of text
  long long exactSize = 0;                  // when > 0 the file is padded to exactly this many bytes
  std::map<std::string, std::string> info;  // Info entries by name, e.g. {"Title", "Report"}
  std::vector<std::string> keywordList;     // written as an array under /Keywords when not empty
  std::vector<int> annotationsPerPage;      // text annotations per page (missing pages: none)
  Protection protection = Protection::none;
};

// Writes the document, making its folder; false with the reason in *error when qpdf fails, the
// exact size cannot be met or the file cannot be written.
bool writeDocument(const std::string& path, const DocumentOptions& options, std::string* error = nullptr);

}  // namespace testsupport
