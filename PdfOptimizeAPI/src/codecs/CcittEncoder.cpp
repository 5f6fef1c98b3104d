// Group 4 encoding through libtiff, writing a TIFF into memory and taking its one strip.
#include "codecs/CcittFax.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace pdfopt {

namespace {

// A TIFF file in memory for TIFFClientOpen.
struct MemoryFile {
  // Grows as libtiff writes; the strip is copied out of it at the end.
  Bytes data;
  // May lie beyond the end of data after a seek: a read there returns 0 bytes, and a write extends
  // data with zeros up to it.
  uint64_t position = 0;
  std::string error;
};

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (size <= 0 || file->position >= file->data.size()) return 0;
  const size_t n = std::min<size_t>(static_cast<size_t>(size), file->data.size() - file->position);
  std::memcpy(buffer, file->data.data() + file->position, n);
  file->position += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (size <= 0) return 0;
  const uint64_t end = file->position + static_cast<uint64_t>(size);
  // A return of 0 is a short write, which libtiff treats as an error, so the buffer cannot grow
  // past the decoder's own limit.
  if (end > kMaxDecodedBytes) return 0;
  if (end > file->data.size()) file->data.resize(end);
  std::memcpy(file->data.data() + file->position, buffer, static_cast<size_t>(size));
  file->position = end;
  return size;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR)
    base = file->position;
  else if (whence == SEEK_END)
    base = file->data.size();
  // The offset is unsigned, so a negative one arrives wrapped around and the addition wraps back:
  // 10 plus the wrapped -4 gives 6.
  file->position = base + offset;
  return file->position;
}

// Nothing to release, as the MemoryFile is a local variable of encodeCcittG4.
int closeProc(thandle_t) {
  return 0;
}
toff_t sizeProc(thandle_t handle) {
  return static_cast<MemoryFile*>(handle)->data.size();
}
// Returning 0 tells libtiff that the file cannot be mapped, so it goes through readProc.
int mapProc(thandle_t, void**, toff_t*) {
  return 0;
}
void unmapProc(thandle_t, void*, toff_t) {}

int errorHandler(TIFF*, void* userData, const char* module, const char* format, va_list args) {
  auto* file = static_cast<MemoryFile*>(userData);
  // Keeps the first message only, as later ones tend to be consequences of it. Text beyond 511
  // characters is cut off.
  if (file->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    file->error = std::string(module ? module : "libtiff") + ": " + text;
  }
  return 1;
}

// Warnings are dropped; a non-zero return also keeps libtiff from passing them on to its global
// handler.
int warningHandler(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

}  // namespace

Result<CcittStream> encodeCcittG4(const BitImage& image) {
  using Out = Result<CcittStream>;
  if (!image.valid()) return Out::failure("invalid image");

  // libtiff codes 0 bits as white; ours are 0 for black.
  Bytes strip(image.bits.size());
  std::transform(image.bits.begin(), image.bits.end(), strip.begin(),
                 [](uint8_t b) { return static_cast<uint8_t>(~b); });

  // Declared before the TIFF handle and alive until after TIFFClose, because the callbacks and the
  // error handler hold its address.
  MemoryFile file;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, errorHandler, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options, warningHandler, &file);
  TIFF* tiff = TIFFClientOpenExt("memory", "w", &file, readProc, writeProc, seekProc, closeProc, sizeProc,
                                 mapProc, unmapProc, options);
  // The options are needed only while opening, so they are freed before the result is checked and
  // do not leak on failure.
  TIFFOpenOptionsFree(options);
  if (!tiff) return Out::failure("libtiff could not open a memory file: " + file.error);

  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  // All rows go into one strip, so the result is one continuous Group 4 stream; with more strips
  // each would start again from a white reference row.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(image.height));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);

  Out result;
  if (TIFFWriteEncodedStrip(tiff, 0, strip.data(), static_cast<tmsize_t>(strip.size())) < 0) {
    result.error = "Group 4 encoding failed: " + file.error;
  } else {
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) &&
        TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) && offsets && counts &&
        offsets[0] + counts[0] <= file.data.size()) {
      const auto begin = file.data.begin() + static_cast<long>(offsets[0]);
      result.value.data.assign(begin, begin + static_cast<long>(counts[0]));
    } else {
      result.error = "Group 4 strip not found";
    }
  }
  // Comes after the copy because the offset and count arrays belong to the handle, and before
  // every return so the handle is released on failure too.
  TIFFClose(tiff);
  if (!result.ok()) return result;

  CcittParams& params = result.value.params;
  // These parameters let the stream be decoded back to the input's polarity: with blackIs1 false,
  // decodeCcitt yields 0 bits for black, undoing the inversion made before encoding.
  params.k = -1;
  params.columns = image.width;
  params.rows = image.height;
  params.blackIs1 = false;
  return result;
}

}  // namespace pdfopt
