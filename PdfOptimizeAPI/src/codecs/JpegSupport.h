// What the JPEG encoder and decoder share around libjpeg: an error manager that turns libjpeg's
// fatal errors into a jump back to the caller, and memory source and destination managers.
#pragma once

#include "codecs/Bytes.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace pdfopt::jpeg {

// libjpeg reports fatal errors by calling error_exit, which must not return; ours longjmps to
// `jump`, set by the caller right before its first libjpeg call. Warnings (corrupt data) are
// counted, and the first one is kept.
struct ErrorManager {
  jpeg_error_mgr pub{};
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
  char firstWarning[JMSG_LENGTH_MAX] = {};
  int warnings = 0;
};

// Fills `manager` and returns the pointer to store in cinfo.err.
jpeg_error_mgr* installErrorManager(ErrorManager& manager);

// Compressed output into a growing Bytes.
struct VectorDestination {
  jpeg_destination_mgr pub{};
  Bytes* out = nullptr;
};
void useVectorDestination(j_compress_ptr cinfo, VectorDestination& destination, Bytes& out);

// Input from memory. Running out of data inserts an end-of-image marker and counts a warning, so a
// truncated stream ends instead of looping.
struct MemorySource {
  jpeg_source_mgr pub{};
  ByteView data;
};
void useMemorySource(j_decompress_ptr cinfo, MemorySource& source, ByteView data);

}  // namespace pdfopt::jpeg
