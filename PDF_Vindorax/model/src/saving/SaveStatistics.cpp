/*
 * Adds a saved version's size and that of its original to the statistics totals; without an
 * original, or in a state other than successful, nothing is recorded and the result is false.
 */
#include "model/saving/SaveStatistics.h"

#include "model/documents/CompressedPDFFile.h"
#include "model/documents/OriginalPDFFile.h"
#include "model/settings/Settings.h"

namespace model {

bool countsForStatistics(CompressionState state) {
  return state == CompressionState::successful;
}

bool recordSavedVersion(const CompressedPDFFile& version, platform::UserDefaults& defaults) {
  const OriginalPDFFile* original = version.originalFile();
  if (!original || !countsForStatistics(version.state())) return false;
  return recordStatistics(defaults, original->fileSize(), version.fileSize());
}

}  // namespace model
