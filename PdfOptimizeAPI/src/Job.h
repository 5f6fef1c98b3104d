// One document job of the optimiser: its settings, the open document and what the next
// processing is asked to write.
#pragma once

#include "Options.h"

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QPDF;

namespace pdfopt {

// Process-wide settings of qpdf the library relies on (the best Flate level). Runs once; called
// by PdfOptimizeInitialize and, for callers that skip it, by the first job.
void prepareLibrary();

// A failure the job reports to its caller; what() is the message for the C interface.
class JobError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Owned by one PdfOptimizeObject and used by one thread at a time. Methods throw JobError (or
// whatever qpdf throws) on failure; the C layer turns that into a result of 0 and a message.
class Job {
 public:
  Job();
  ~Job();
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  Options& options() { return m_options; }
  const Options& options() const { return m_options; }
  void restoreDefaults();

  // Opens (and repairs where needed) the PDF at path; closes any previous document first.
  void open(const std::string& path, const std::string& password);
  void close();
  bool isOpen() const { return m_pdf != nullptr; }
  QPDF& pdf();

  // Document information as UTF-8; see PdfOptimizeAPI.h for the contracts.
  std::string infoEntry(const std::string& key);
  void setInfoEntry(const std::string& key, const std::string& value);

  void setImageListPath(std::string path) { m_listPath = std::move(path); }
  void setExtractImages(bool on) { m_extractImages = on; }

  // Runs every step and writes the result (mode -2 only); or, in memory, only the image list
  // and extraction that were asked for.
  void saveAs(const std::string& outputPath, int32_t mode);
  void saveInMemory();

  // The last failure's message (with any password taken out), or null.
  const char* errorMessage() const { return m_hasError ? m_error.c_str() : nullptr; }
  void recordFailure(const std::string& message);

  // Keeps a text alive until the next call that returns one.
  const char* keepText(std::string text);

  // Warnings qpdf gave while reading or repairing (for diagnostics).
  const std::vector<std::string>& warnings() const { return m_warnings; }

 private:
  void writeListAndImages();
  void collectWarnings();

  Options m_options;
  std::unique_ptr<QPDF> m_pdf;
  std::string m_path;
  long long m_inputSize = 0;  // bytes of the file as opened
  std::string m_password;
  std::map<std::string, std::string> m_infoSet;  // entries the job set, by key
  std::string m_listPath;
  bool m_extractImages = false;
  bool m_hasError = false;
  std::string m_error;
  std::string m_text;
  std::vector<std::string> m_warnings;
};

}  // namespace pdfopt
