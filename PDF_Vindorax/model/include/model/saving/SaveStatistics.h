// The statistics of saved bytes: which saved versions count, and adding them up.
#pragma once

#include "model/documents/CompressionState.h"

namespace platform {
class UserDefaults;
}

namespace model {

class CompressedPDFFile;

// Only a successful version counts: a failed one may have no file at all (size 0), and a
// version that waits, compresses or is protected has no result yet.
bool countsForStatistics(CompressionState state);

// After a successful write of version: adds its original's size and its own to the totals of
// defaults when its state counts. True when something was recorded.
bool recordSavedVersion(const CompressedPDFFile& version, platform::UserDefaults& defaults);

}  // namespace model
