// Programs a test runs (qpdf, pdftoppm, pdftotext), started without a shell so that no path can
// change what runs.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ProgramRun {
  int status = -1;     // the exit status; -1 when the program could not run or did not exit
  std::string output;  // what it wrote to standard output and standard error
};

// Runs arguments[0] (looked up in PATH) with the other arguments and waits for it.
ProgramRun runProgram(const std::vector<std::string>& arguments);

// `qpdf --check` of the file, the password given through a file (never on the command line):
// empty when qpdf reports neither errors nor warnings, else its exit status and the first lines
// it printed.
std::string qpdfCheckReport(const std::string& path, const std::string& password = "");

}  // namespace testsupport
