// The job: opening, the order of the processing steps, and saving.
#include "Job.h"

#include "DocumentInfo.h"
#include "DocumentWriter.h"
#include "ImageExtraction.h"
#include "ImageList.h"
#include "InlineImages.h"
#include "ObjectMerging.h"
#include "RemoveImages.h"
#include "ResourcePruning.h"
#include "StreamRecompression.h"
#include "StreamRepair.h"
#include "Strip.h"
#include "content/ContentColors.h"
#include "content/ImageUses.h"
#include "fonts/FontPipeline.h"
#include "images/ImagePipeline.h"

#include <qpdf/Constants.h>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QUtil.hh>

#include <filesystem>
#include <mutex>
#include <utility>

namespace pdfopt {
namespace {

// A logger that prints nothing: warnings are collected from the QPDF object instead.
std::shared_ptr<QPDFLogger> silentLogger() {
  auto logger = QPDFLogger::create();
  auto discard = std::make_shared<Pl_Discard>();
  logger->setInfo(discard);
  logger->setWarn(discard);
  logger->setError(discard);
  return logger;
}

// The file name without its folder and last extension: "scans/report.v2.pdf" gives "report.v2". An
// empty path leaves no stem, so the name falls back to "image".
std::string baseNameOf(const std::string& path) {
  std::filesystem::path p(path);
  std::string stem = p.stem().string();
  return stem.empty() ? std::string("image") : stem;
}

}  // namespace

void prepareLibrary() {
  // The compression level is a static setting shared by every Pl_Flate in the process. call_once
  // makes jobs constructed at the same time on several threads wait until it is set, and later
  // calls do nothing.
  static std::once_flag once;
  std::call_once(once, [] { Pl_Flate::setCompressionLevel(9); });
}

Job::Job() {
  prepareLibrary();
}

Job::~Job() = default;

void Job::restoreDefaults() {
  m_options = Options::libraryDefaults();
}

// The guard for callers that need a document: it throws instead of dereferencing a null pointer.
// The reference is valid only until the next open() or close().
QPDF& Job::pdf() {
  if (!m_pdf) throw JobError("No document is open.");
  return *m_pdf;
}

void Job::open(const std::string& path, const std::string& password) {
  // Closing comes before any check, so a failed open leaves no document rather than the previous
  // one. It must also precede the assignment of m_password, which close() clears. The password is
  // stored before the file is read so that recordFailure can mask it in the message of a failed
  // open.
  close();
  if (path.empty()) throw JobError("No file name was given.");
  m_password = password;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    throw JobError("The file \"" + path + "\" does not exist or is not a regular file.");

  // The document stays in a local pointer until the page tree and root have been read. If anything
  // throws before the move into m_pdf, the half-read document is destroyed and isOpen() stays
  // false.
  auto pdf = std::make_unique<QPDF>();
  pdf->setLogger(silentLogger());
  pdf->setSuppressWarnings(true);
  pdf->setAttemptRecovery(true);
  try {
    pdf->processFile(path.c_str(), password.c_str());
    // Reading the page tree now finds a document too damaged to repair at open, not at save.
    (void)pdf->getAllPages();
    (void)pdf->getRoot();
  } catch (QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password)
      throw JobError(password.empty() ? "The file \"" + path + "\" is encrypted and needs a password."
                                      : "The password for the file \"" + path + "\" is not correct.");
    throw JobError("The file \"" + path + "\" could not be read as a PDF: " + e.getMessageDetail());
  } catch (std::exception& e) {
    throw JobError("The file \"" + path + "\" could not be read as a PDF: " + e.what());
  }
  m_pdf = std::move(pdf);
  m_path = path;
  m_inputSize = static_cast<long long>(std::filesystem::file_size(path, ec));
  // On an error file_size returns the largest unsigned value, which the cast turns into -1; 0
  // stands for an unknown size instead.
  if (ec) m_inputSize = 0;
  collectWarnings();
}

void Job::close() {
  m_pdf.reset();
  m_path.clear();
  m_password.clear();
  // These entries belong to the document being closed. Options, the list path and the extraction
  // flag are kept, so they may be set before open().
  m_infoSet.clear();
}

std::string Job::infoEntry(const std::string& key) {
  if (!m_pdf) return {};
  return infoText(*m_pdf, key);
}

void Job::setInfoEntry(const std::string& key, const std::string& value) {
  if (!m_pdf) throw JobError("No document is open.");
  if (key.empty()) throw JobError("An information entry needs a key.");
  setInfoText(*m_pdf, key, value);
  // Remembered as well as written: saveAs looks here to see whether ModDate was chosen by the job,
  // and hands the whole map to syncXmpWithInfo.
  m_infoSet[key] = value;
}

void Job::writeListAndImages() {
  if (m_listPath.empty() && !m_extractImages) return;
  // The list and the images describe the document as it was opened, so they come first.
  ImageUseMap uses = collectImageUses(*m_pdf);
  // Both requests are taken and reset before anything is written, so each serves one save only,
  // and a failure while writing does not carry them over to the next one.
  std::string listPath = std::exchange(m_listPath, std::string());
  bool extract = std::exchange(m_extractImages, false);
  if (!listPath.empty()) writeImageList(*m_pdf, uses, listPath);
  if (extract) extractImages(*m_pdf, uses, baseNameOf(m_path), ".");
}

void Job::saveInMemory() {
  // Called only for its exception when nothing is open, since writeListAndImages dereferences
  // m_pdf unchecked.
  pdf();
  writeListAndImages();
  collectWarnings();
}

void Job::saveAs(const std::string& outputPath, int32_t mode) {
  QPDF& doc = pdf();
  // The arguments are checked before the first step that writes a file or changes the document.
  if (mode != -2) throw JobError("Save mode " + std::to_string(mode) + " is not supported.");
  if (outputPath.empty()) throw JobError("No output file name was given.");
  writeListAndImages();
  // Every later pass reads content; damaged streams are made sound first.
  repairDamagedStreams(doc);

  // The modification date is the time of saving unless the job chose one.
  if (!m_infoSet.count("ModDate")) {
    std::string now = QUtil::qpdf_time_to_pdf_time(QUtil::get_current_qpdf_time());
    setInfoText(doc, "ModDate", now);
    m_infoSet["ModDate"] = now;
  }
  // Must follow the ModDate step, so that the map passed on already holds the date written to the
  // document information.
  syncXmpWithInfo(doc, m_infoSet);

  applyStrip(doc, m_options.strip);
  if (m_options.removeImages) removeImageDrawings(doc);

  // Large inline images get the same treatment as image XObjects.
  if (!m_options.removeImages) externalizeLargeInlineImages(doc);

  // Collected afresh, because the map used for the list predates stripping, image removal and the
  // new image XObjects made from inline images.
  ImageUseMap uses = collectImageUses(doc);
  // Taken before optimizeImages changes the images and used by the repair after it, so these calls
  // must keep their order.
  JpegImageRecord jpegImages = recordJpegImages(doc);
  if (auto images = optimizeImages(doc, m_options, uses); !images.ok())
    throw JobError("The images could not be optimised: " + images.error);
  repairDamagedJpegImages(doc, jpegImages);
  if (auto colors = convertContentColors(doc, m_options); !colors.ok())
    throw JobError("The colours could not be converted: " + colors.error);
  if (auto fonts = optimizeFonts(doc, m_options); !fonts.ok())
    throw JobError("The fonts could not be optimised: " + fonts.error);

  if (m_options.optimizeResources) {
    // Merging compares dictionaries and raw stream bytes as they now stand, so it has to run after
    // the image, colour and font passes to catch equal objects they produce.
    pruneUnusedResources(doc);
    mergeIdenticalObjects(doc);
    recompressStreams(doc);
  }
  writeDocument(doc, outputPath, m_options, m_inputSize, m_password);
  collectWarnings();
}

void Job::recordFailure(const std::string& message) {
  std::string text = message.empty() ? std::string("The operation failed.") : message;
  // qpdf does not put passwords into its messages, but a message must never carry one.
  if (!m_password.empty()) {
    // The search resumes after the three inserted asterisks. With the password "ab", "key ab"
    // becomes "key ***" and the search goes on at 7; resuming at the match itself would never end
    // for a password such as "*". An empty password would match everywhere, hence the check above.
    for (size_t at = text.find(m_password); at != std::string::npos; at = text.find(m_password, at + 3))
      text.replace(at, m_password.size(), "***");
  }
  m_error = std::move(text);
  m_hasError = true;
}

// The pointer refers to m_text, so the next call or the end of the job invalidates it.
const char* Job::keepText(std::string text) {
  m_text = std::move(text);
  return m_text.c_str();
}

void Job::collectWarnings() {
  if (!m_pdf) return;
  // getWarnings also empties qpdf's own list, so repeated calls add no duplicates. Warnings beyond
  // the 200 kept are dropped.
  for (auto& w : m_pdf->getWarnings()) {
    if (m_warnings.size() >= 200) break;
    m_warnings.push_back(w.what());
  }
}

}  // namespace pdfopt
