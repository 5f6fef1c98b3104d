// libjpeg-turbo behind one call; its errors come back as false instead of ending the process.
#include "JpegEncoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace engine {

namespace {

// Compresses RGB rows into a memory buffer with libjpeg and copies the result into a QByteArray.
// libjpeg expects its error handler never to return, so the handler jumps back into encode, which
// cleans up and reports false. The jump target lives beside the library's own error record, where
// the handler can reach it.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr info) {
  // The cast holds because base is the first member, so info->err is also the address of the whole
  // struct.
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  std::longjmp(manager->jump, 1);
}

void onMessage(j_common_ptr) {}

// Plain C state only between setjmp and longjmp, so the jump skips no destructor.
bool encode(const uint8_t* pixels, int width, int height, int rowStride, int quality, unsigned char** buffer,
            unsigned long* size) {
  jpeg_compress_struct info;
  ErrorManager errors;
  // This fills in every default handler, so the two replacements must be set after it.
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onError;
  errors.base.output_message = onMessage;
  // Armed before the first library call that can raise an error.
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // libjpeg advances next_scanline itself, which ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(info.next_scanline) * rowStride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

bool encodeJpegRgb(const uint8_t* pixels, int width, int height, int rowStride, int quality,
                   QByteArray* out) {
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // A quality of 0 becomes 1, and 150 becomes 100.
  const bool ok = encode(pixels, width, height, rowStride, std::clamp(quality, 1, 100), &buffer, &size);
  // Copied, because the library's buffer is freed on the next line.
  if (ok) *out = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
  std::free(buffer);
  return ok;
}

}  // namespace engine
