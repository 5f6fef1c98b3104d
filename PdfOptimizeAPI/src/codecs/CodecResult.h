// The value every codec function returns: a result or an error message, never an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pdfopt {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// Decoders refuse images whose decoded form would need more than this, so a forged header cannot
// make them allocate without bound.
inline constexpr size_t kMaxDecodedBytes = size_t{1} << 30;

// `error` is empty on success. On failure `value` is default-constructed unless a function
// documents that it keeps a partial result there.
template <typename T>
struct CodecResult {
  T value{};
  std::string error;

  bool ok() const { return error.empty(); }

  static CodecResult success(T v) { return CodecResult{std::move(v), {}}; }
  static CodecResult failure(std::string message) {
    return CodecResult{T{}, message.empty() ? std::string("failed") : std::move(message)};
  }
};

// Whether width * height * components stays within kMaxDecodedBytes (and all are positive).
inline bool decodedSizeAllowed(uint64_t width, uint64_t height, uint64_t components) {
  if (width == 0 || height == 0 || components == 0) return false;
  if (width > kMaxDecodedBytes || height > kMaxDecodedBytes) return false;
  return width * height <= kMaxDecodedBytes / components;
}

}  // namespace pdfopt
