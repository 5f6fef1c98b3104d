// The byte buffers the codecs work on, and the limit on what a decoder may allocate. Codec
// functions return a Result (common/Result.h), never an exception.
#pragma once

#include "common/Result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pdfopt {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// Decoders refuse images whose decoded form would need more than this, so a forged header cannot
// make them allocate without bound.
inline constexpr size_t kMaxDecodedBytes = size_t{1} << 30;

// Whether width * height * components stays within kMaxDecodedBytes (and all are positive).
inline bool decodedSizeAllowed(uint64_t width, uint64_t height, uint64_t components) {
  if (width == 0 || height == 0 || components == 0) return false;
  if (width > kMaxDecodedBytes || height > kMaxDecodedBytes) return false;
  return width * height <= kMaxDecodedBytes / components;
}

}  // namespace pdfopt
