// zlib on the data of PDF streams, held as strings as qpdf hands it over: the recompression of
// Flate streams, the repair of damaged ones and the plain Flate the passes write. (Image buffers
// go through Flate.h.)
#pragma once

#include <cstddef>
#include <string>

namespace pdfopt {

enum class InflateStatus {
  Complete,  // the zlib stream decoded to its end marker
  Damaged,   // bad data or no end marker: out holds what decoded before that point
  TooLarge,  // more than the limit would come out: out is not usable
};

// Inflates a zlib stream into out, stopping past limit bytes of output.
InflateStatus inflateData(const std::string& in, std::string& out, size_t limit);

// A zlib stream of data at `level` with `memLevel` and the default strategy, in one pass: what
// zlib's compress2 gives at memory level 8. Empty when zlib fails.
std::string deflateData(const std::string& data, int level, int memLevel = 8);

// Whether zlib data says in its header that it was compressed at one of the highest levels.
bool compressedAtBestLevel(const std::string& data);

// The smallest of level 9 with memory levels 8 and 9 and the default and filtered strategies
// (memory level 8 with the default strategy is what other writers use, so no stream comes out
// larger than theirs; the filtered strategy wins on font programs and other binary data); data
// under 2 KB gets the first setting only. out is set only when a result has fewer than limit
// bytes. With threads > 1 the settings are tried side by side, with the same result.
bool deflateSmallest(const std::string& data, std::string& out, size_t limit, int threads = 1);

// Inflates Flate data and deflates it again (level 9, memory level 8) piece by piece, for data
// too large to hold decoded: memory stays bounded by limit (the compressed output kept). False
// when the data is damaged or the result is not smaller than limit.
bool redeflateInPieces(const std::string& in, std::string& out, size_t limit);

}  // namespace pdfopt
