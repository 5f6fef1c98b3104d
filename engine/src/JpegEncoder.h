// JPEG encoding of packed 8-bit RGB pixels through libjpeg-turbo.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace engine {

// Encodes width × height RGB pixels (rows of width × 3 bytes, rowStride apart) at quality 1–100.
// Returns false, leaving out untouched, when libjpeg reports an error.
bool encodeJpegRgb(const uint8_t* pixels, int width, int height, int rowStride, int quality, QByteArray* out);

}  // namespace engine
